# Precompiled headers: the common Qt, QML and QCoro headers are parsed once for
# the client's libraries and once for the tests, instead of once per source
# (a test's source in about three quarters of the time). Every target reuses the
# header compiled by one of the two targets below. GCC takes a precompiled
# header only where each macro it looks at is defined alike, so all targets
# that share one get the same Qt modules and defines; -Werror=invalid-pch
# makes a mismatch fail the build instead of silently parsing everything again.
#
# Only with GCC, whose rules for reusing a header these are; the fuzz build
# (clang) compiles few sources anyway.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(VOKARIN_PCH ON)
    find_package(Qt6 REQUIRED COMPONENTS QmlModels)
    find_package(Qt6 QUIET COMPONENTS DBus)
else()
    set(VOKARIN_PCH OFF)
endif()

# The Qt modules every library or test sharing a header links: QtTest's
# headers look at QT_<MODULE>_LIB, and glibc's at _REENTRANT (mpv's flags).
set(_vokarin_pch_qt Qt6::Core Qt6::Gui Qt6::Network Qt6::OpenGL Qt6::Qml Qt6::QmlModels
    Qt6::Quick Qt6::QuickControls2 Qt6::WebSockets QCoro6::Core)
if(TARGET Qt6::DBus)
    list(APPEND _vokarin_pch_qt Qt6::DBus)
endif()

# Qt's test library defines each test's folders; no test uses them
# (QFINDTESTDATA), and they would differ between tests.
set(_vokarin_pch_test_undefs -UQT_TESTCASE_BUILDDIR -UQT_TESTCASE_SOURCEDIR)

function(_vokarin_pch_defaults target)
    target_link_libraries(${target} PRIVATE ${_vokarin_pch_qt})
    target_compile_definitions(${target} PRIVATE _REENTRANT)
    target_compile_options(${target} PRIVATE -Werror=invalid-pch)
endfunction()

if(VOKARIN_PCH)
    set(_pch_dir ${PROJECT_SOURCE_DIR}/cmake/pch)
    # Left alone when unchanged: a new time stamp would rebuild its objects.
    # Not empty: Qt 6.8's AutoGen warns about an empty source.
    file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/pch-empty.cpp
         CONTENT "// The precompiled headers' producers compile nothing of their own.\n")

    # -Wpedantic changes the predefined macros (no runtime-sized arrays): the
    # producers take the same warnings as every target of the project.
    add_library(vokarin_pch_library OBJECT ${CMAKE_BINARY_DIR}/pch-empty.cpp)
    _vokarin_pch_defaults(vokarin_pch_library)
    vokarin_warnings(vokarin_pch_library)
    target_precompile_headers(vokarin_pch_library PRIVATE ${_pch_dir}/library.h)

    add_library(vokarin_pch_test OBJECT ${CMAKE_BINARY_DIR}/pch-empty.cpp)
    _vokarin_pch_defaults(vokarin_pch_test)
    vokarin_warnings(vokarin_pch_test)
    target_link_libraries(vokarin_pch_test PRIVATE Qt6::Test)
    target_compile_options(vokarin_pch_test PRIVATE ${_vokarin_pch_test_undefs})
    target_precompile_headers(vokarin_pch_test PRIVATE ${_pch_dir}/test.h)
    set_target_properties(vokarin_pch_library vokarin_pch_test PROPERTIES AUTOMOC OFF)
endif()

# vokarin_use_pch(<target> library|test)
function(vokarin_use_pch target kind)
    if(NOT VOKARIN_PCH)
        return()
    endif()
    _vokarin_pch_defaults(${target})
    if(kind STREQUAL "test")
        target_compile_options(${target} PRIVATE ${_vokarin_pch_test_undefs})
        # A test's own moc output is part of its source; what is left here is
        # at most a small helper's, cheaper to compile than the header is to load.
        set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
            TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    endif()
    target_precompile_headers(${target} REUSE_FROM vokarin_pch_${kind})
endfunction()
