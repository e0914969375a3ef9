# What keeps cold builds and relinks short; every preset gets it.

# Test programs link most of the client: a faster linker than ld.bfd, mold or else lld, when one is installed.
# mold links without forking, so its time is counted where the build is measured.
find_program(MORLIXA_MOLD mold)
find_program(MORLIXA_LLD ld.lld)
if(MORLIXA_MOLD)
  add_link_options(-fuse-ld=mold LINKER:--no-fork)
elseif(MORLIXA_LLD)
  add_link_options(-fuse-ld=lld)
endif()

# Debug builds keep their debug information in .dwo files beside the objects, so links copy only a skeleton
# of it. Optimised builds keep it whole in the program.
add_compile_options($<$<CONFIG:Debug>:-gsplit-dwarf>)
