# Every external library the project uses, found once and exposed as an imported target.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(utf8cpp REQUIRED)
find_package(GTest REQUIRED)
find_package(absl REQUIRED)

pkg_check_modules(PHYSFS REQUIRED IMPORTED_TARGET physfs)
# config.ini
pkg_check_modules(INIH REQUIRED IMPORTED_TARGET inih)
# Debian's C++ build of Lua 5.1: a Lua error unwinds as a C++ exception, so destructors run.
pkg_check_modules(LUA REQUIRED IMPORTED_TARGET lua5.1-c++)
find_package(ZLIB REQUIRED)
# Raw RSA, digests and the protection of stored credentials.
find_package(OpenSSL REQUIRED)
pkg_check_modules(UUID REQUIRED IMPORTED_TARGET uuid)
# Downloaded LZMA data and zip/rar archives.
pkg_check_modules(LZMA REQUIRED IMPORTED_TARGET liblzma)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(PNG REQUIRED IMPORTED_TARGET libpng16)
# JPEG (libjpeg-turbo) and GIF (giflib) pictures.
find_package(JPEG REQUIRED)
find_package(GIF 5 REQUIRED)
pkg_check_modules(QRCODEGEN REQUIRED IMPORTED_TARGET qrcodegencpp)
# TrueType and OpenType fonts.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(EGL REQUIRED IMPORTED_TARGET egl)
pkg_check_modules(GLESV2 REQUIRED IMPORTED_TARGET glesv2)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)
pkg_check_modules(XCURSOR REQUIRED IMPORTED_TARGET xcursor)
pkg_check_modules(XRANDR REQUIRED IMPORTED_TARGET xrandr)
# MIT-SHM: software GL presents its frames through a shared segment.
pkg_check_modules(XEXT REQUIRED IMPORTED_TARGET xext)
# Tests read the cursor the X server shows.
pkg_check_modules(XFIXES REQUIRED IMPORTED_TARGET xfixes)
# The HTTP login (Debian builds cpp-httplib as a library with OpenSSL: take its defines from pkg-config).
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(nlohmann_json REQUIRED)
# WebSocket connections (Beast and Asio, header-only), kept to one source file of the network layer; the
# scripts' regular expressions (Boost.Regex, whose matcher keeps its backtracking state off the stack).
# Linked in statically: the shared library would load ICU with it, which the ECMAScript matcher never uses.
set(Boost_USE_STATIC_LIBS ON)
find_package(Boost 1.74 REQUIRED COMPONENTS regex)
# Sound: OpenAL Soft for the output, libvorbisfile to decode Ogg files, libvorbisenc for the test tones.
pkg_check_modules(OPENAL REQUIRED IMPORTED_TARGET openal)
pkg_check_modules(VORBISFILE REQUIRED IMPORTED_TARGET vorbisfile vorbis ogg)
pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
# The appearances, static-data and sounds catalogs (protobuf 3.21, with abseil). Linked in statically: the
# shared library's thousands of symbol relocations are a good part of the client's start before main.
set(Protobuf_USE_STATIC_LIBS ON)
find_package(Protobuf REQUIRED)
