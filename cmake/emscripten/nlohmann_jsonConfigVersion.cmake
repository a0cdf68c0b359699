# The host's nlohmann_json for a WebAssembly build (scripts/web.sh points
# nlohmann_json_DIR here). The library is header-only, so the host's copy
# serves every platform; its version file decides what it is compatible with.
find_file(RAWDEV_HOST_NLOHMANN_JSON_VERSION nlohmann_jsonConfigVersion.cmake
          PATHS /usr /usr/local
          PATH_SUFFIXES share/cmake/nlohmann_json lib/cmake/nlohmann_json
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(RAWDEV_HOST_NLOHMANN_JSON_VERSION)
  include(${RAWDEV_HOST_NLOHMANN_JSON_VERSION})
else()
  set(PACKAGE_VERSION_UNSUITABLE TRUE)
endif()
