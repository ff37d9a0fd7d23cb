# Every library sees the source tree from src/, so that an include names the
# folder of what it includes ("services/cache/localcache.h").
add_library(vokarin_src INTERFACE)
target_include_directories(vokarin_src INTERFACE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vokarin_src INTERFACE vokarin_config)

# vokarin_library(<target> SOURCES … LIBS …): a plain static library of one folder.
function(vokarin_library target)
    cmake_parse_arguments(L "" "" "SOURCES;LIBS" ${ARGN})
    qt_add_library(${target} STATIC ${L_SOURCES})
    target_link_libraries(${target} PUBLIC vokarin_src ${L_LIBS})
    vokarin_warnings(${target})
    vokarin_use_pch(${target} library)
endfunction()

# vokarin_qml_module(<target> URI <uri> SOURCES … QML_FILES … SINGLETONS … LIBS …):
# the static library and QML module of one folder; `SINGLETONS` are QML files
# among QML_FILES that are singletons. The plugin target is <target>plugin.
function(vokarin_qml_module target)
    cmake_parse_arguments(M "" "URI" "SOURCES;QML_FILES;SINGLETONS;LIBS" ${ARGN})
    qt_add_library(${target} STATIC)
    foreach(_s IN LISTS M_SINGLETONS)
        set_source_files_properties(${_s} PROPERTIES QT_QML_SINGLETON_TYPE TRUE)
    endforeach()
    set(_qml)
    if(M_QML_FILES)
        set(_qml QML_FILES ${M_QML_FILES})
    endif()
    set(_cpp)
    if(M_SOURCES)
        set(_cpp SOURCES ${M_SOURCES})
    endif()
    qt_add_qml_module(${target} URI ${M_URI} VERSION 1.0 RESOURCE_PREFIX /qt/qml ${_cpp} ${_qml})
    # Qt's generated loader and plugin-import targets declare no QObject:
    # scanning them for moc is a build step per module for nothing.
    foreach(_generated ${target}_qmlcache ${target}plugin_init)
        if(TARGET ${_generated})
            set_target_properties(${_generated} PROPERTIES AUTOMOC OFF)
        endif()
    endforeach()
    # The generated type registrations include each header by its file name.
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC vokarin_src Qt6::Core Qt6::Qml Qt6::Quick ${M_LIBS})
    vokarin_warnings(${target})
    vokarin_use_pch(${target} library)
endfunction()
