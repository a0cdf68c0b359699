# nlohmann_json::nlohmann_json for a WebAssembly build: the host's headers.
# The host's own target names its whole include folder (/usr/include), whose
# C library headers would hide Emscripten's; this one names a folder of the
# build tree that holds nothing but a link to the nlohmann headers.
find_path(RAWDEV_HOST_NLOHMANN_JSON_INCLUDE nlohmann/json.hpp
          PATHS /usr/include /usr/local/include
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT RAWDEV_HOST_NLOHMANN_JSON_INCLUDE)
  set(nlohmann_json_FOUND FALSE)
  set(nlohmann_json_NOT_FOUND_MESSAGE "nlohmann/json.hpp not found on the host")
  return()
endif()
set(_rawdev_json_headers ${CMAKE_BINARY_DIR}/host-headers)
file(MAKE_DIRECTORY ${_rawdev_json_headers})
file(CREATE_LINK ${RAWDEV_HOST_NLOHMANN_JSON_INCLUDE}/nlohmann
     ${_rawdev_json_headers}/nlohmann SYMBOLIC)
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                        INTERFACE_INCLUDE_DIRECTORIES ${_rawdev_json_headers})
endif()
