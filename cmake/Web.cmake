# The front end (web/) is built with its own tools: `npm ci` from the committed lock file when the
# lock changes, then the Vite build into build/<preset>/app/web-dist (WEB_DIST). Without it
# (CORVANTO_WEB=OFF) the small built-in page in app/page/ is embedded instead.
#
# Included before the C++ areas: Ninja starts the steps that are ready in the order the build file
# lists them, and these need none of the C++, so they run beside the compiles from the start
# instead of alone at the end, where the program waits for the embedded front end.
option(CORVANTO_WEB "Build the web front end with npm and embed it" ON)
set(WEB_DIR ${PROJECT_SOURCE_DIR}/web)
# A second build of the same sources (the sanitizer build of `scripts/test --full`, after the
# optimised one) can take the first one's built front end instead of building the same files
# again: CORVANTO_WEB_DIST names that build's dist folder.
set(CORVANTO_WEB_DIST "" CACHE PATH "A front end already built from these sources, embedded as it is")
if(CORVANTO_WEB)
  find_program(NPM_PROGRAM npm REQUIRED)
  set(WEB_DIST ${PROJECT_BINARY_DIR}/app/web-dist)
  if(CORVANTO_WEB_DIST)
    set(WEB_DIST ${CORVANTO_WEB_DIST})
  endif()
  set(WEB_INSTALLED ${WEB_DIR}/node_modules/.corvanto-installed)
  file(GLOB_RECURSE WEB_SOURCES CONFIGURE_DEPENDS ${WEB_DIR}/src/*.ts ${WEB_DIR}/src/*.tsx
       ${WEB_DIR}/src/*.css ${WEB_DIR}/src/*.json ${WEB_DIR}/src/assets/* ${WEB_DIR}/public/*)
  list(FILTER WEB_SOURCES EXCLUDE REGEX "/src/generated/")
  # With CORVANTO_WEB_DIST, the build that made that dist also installed the packages the front
  # end's tests use.
  if(NOT CORVANTO_WEB_DIST)
    add_custom_command(
      OUTPUT ${WEB_INSTALLED}
      COMMAND ${NPM_PROGRAM} ci --no-audit --no-fund --loglevel=error
      COMMAND ${CMAKE_COMMAND} -E touch ${WEB_INSTALLED}
      DEPENDS ${WEB_DIR}/package.json ${WEB_DIR}/package-lock.json
      WORKING_DIRECTORY ${WEB_DIR}
      COMMENT "Installing the front end's packages (npm ci)")
    add_custom_command(
      OUTPUT ${WEB_DIST}/index.html
      COMMAND ${CMAKE_COMMAND} -E env CORVANTO_WEB_OUT=${WEB_DIST} ${NPM_PROGRAM} run --silent build
      DEPENDS ${WEB_INSTALLED} ${WEB_SOURCES} ${WEB_DIR}/index.html ${WEB_DIR}/vite.config.ts
              ${WEB_DIR}/tsconfig.json ${WEB_DIR}/screens/check-assertions.mjs ${WEB_DIR}/screens/english-pending.json ${WEB_DIR}/screens/check-folders.mjs
              ${PROJECT_SOURCE_DIR}/app/commands/commands.table
              ${PROJECT_SOURCE_DIR}/app/commands/generate.py
      WORKING_DIRECTORY ${WEB_DIR}
      COMMENT "Building the front end (vite build)")
  endif()
endif()

# The dist folder becomes the embedded assets (ASSETS_DIR): each file one Brotli stream, carried
# into the program by an assembler .incbin rather than as a C array, which would cost the compiler
# minutes for a few megabytes.
# CORVANTO_EMBEDDED_ASSETS names a folder of such files another build made from the same front end
# (`scripts/test --full` gives the sanitizer build the optimised build's), which is then compiled
# as it is: compressing the front end again would give the same bytes.
set(CORVANTO_EMBEDDED_ASSETS "" CACHE PATH "Embedded assets already made from the front end, compiled as they are")
if(CORVANTO_WEB)
  set(WEB_DIST_DEPENDS ${WEB_DIST}/index.html)
else()
  set(WEB_DIST ${PROJECT_SOURCE_DIR}/app/page)
  file(GLOB_RECURSE WEB_DIST_DEPENDS CONFIGURE_DEPENDS ${WEB_DIST}/*)
endif()
set(ASSETS_OUTPUTS)
if(CORVANTO_EMBEDDED_ASSETS)
  set(ASSETS_DIR ${CORVANTO_EMBEDDED_ASSETS})
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
  add_executable(corvanto_embed_assets ${PROJECT_SOURCE_DIR}/app/tools/embed_assets.cpp)
  target_link_libraries(corvanto_embed_assets PRIVATE PkgConfig::BROTLI OpenSSL::Crypto)
  set(ASSETS_DIR ${PROJECT_BINARY_DIR}/app/assets)
  set(ASSETS_OUTPUTS ${ASSETS_DIR}/assets_index.cpp ${ASSETS_DIR}/assets_blob.S ${ASSETS_DIR}/assets.bin)
  # The test trees' programs are only tested, never shipped: Brotli's quality 9 compresses their
  # front end in 1.5 s rather than 30 s of a core the compiles want, for 4% more bytes.
  set(ASSETS_QUALITY 11)
  if(CORVANTO_SANITIZE OR CORVANTO_TREE STREQUAL "program")
    set(ASSETS_QUALITY 9)
  endif()
  add_custom_command(
    OUTPUT ${ASSETS_OUTPUTS}
    COMMAND corvanto_embed_assets ${WEB_DIST} ${ASSETS_DIR} ${ASSETS_QUALITY}
    DEPENDS corvanto_embed_assets ${WEB_DIST_DEPENDS}
    COMMENT "Embedding the front end")
endif()
# The program's embedded assets wait for this target only, not for the C++ areas.
add_custom_target(corvanto_web DEPENDS ${ASSETS_OUTPUTS})
