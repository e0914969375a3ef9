# Every external library the project uses, found once and exposed as an imported target.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(utf8cpp REQUIRED)
find_package(GTest REQUIRED)
find_package(absl REQUIRED)

pkg_check_modules(PHYSFS REQUIRED IMPORTED_TARGET physfs)
