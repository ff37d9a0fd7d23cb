# mold when the machine has it: every test program links the static QML
# plugins of the whole interface, and GNU ld spent a tenth of a clean build
# on those links alone.
find_program(VOKARIN_MOLD mold)
if(VOKARIN_MOLD)
    add_link_options(-fuse-ld=mold)
endif()
