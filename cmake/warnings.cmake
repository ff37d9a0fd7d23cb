# Applied to every target of this project (not to Qt's generated sources).
function(vokarin_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

if(VOKARIN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# A release build carries no QML debugger, inspector or debug overlay.
if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    add_compile_definitions(QT_NO_DEBUG_OUTPUT_TO_OVERLAY QT_QML_DEBUG_NO_WARNING)
endif()
