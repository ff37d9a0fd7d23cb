# Applied to every target of this project (not to Qt's generated sources).
function(vokarin_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
endfunction()

if(VOKARIN_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
endif()

# No target defines QT_QML_DEBUG: no build carries a QML debugger or
# inspector (a test starts the client with -qmljsdebugger to make sure).
