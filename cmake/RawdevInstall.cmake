include(CMakePackageConfigHelpers)

# The C++ headers (rawdev.hpp, threads.hpp) are C++20; a host's C++ targets
# that link either library are compiled as such, its C targets as they are.
target_compile_features(rawdev INTERFACE cxx_std_20)

install(TARGETS rawdev rawdev_threads EXPORT rawdevTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/rawdev/rawdev.h
              ${PROJECT_SOURCE_DIR}/include/rawdev/development.hpp
              ${PROJECT_SOURCE_DIR}/include/rawdev/rawdev.hpp
              ${PROJECT_SOURCE_DIR}/include/rawdev/threads.hpp
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/rawdev)
install(EXPORT rawdevTargets NAMESPACE rawdev::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/rawdev)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/rawdevConfig.cmake.in
  ${PROJECT_BINARY_DIR}/rawdevConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/rawdev)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/rawdevConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/rawdevConfig.cmake
              ${PROJECT_BINARY_DIR}/rawdevConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/rawdev)

# The pkg-config file finds the prefix from its own folder, so that it names
# the prefix `cmake --install --prefix` chose, not the configured one.
file(RELATIVE_PATH RAWDEV_PC_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" RAWDEV_PC_PREFIX "${RAWDEV_PC_PREFIX}")
foreach(package rawdev rawdev_threads)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${package}.pc.in
                 ${PROJECT_BINARY_DIR}/${package}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${package}.pc
          DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
