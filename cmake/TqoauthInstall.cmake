# Install rules: the library with its SONAME links, the public headers, a CMake package
# (tqoauth::tqoauth), a pkg-config file, the man page and the provider presets.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(TQOAUTH_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tqoauth)
install(TARGETS tqoauth EXPORT tqoauthTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tqoauth DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT tqoauthTargets NAMESPACE tqoauth:: DESTINATION ${TQOAUTH_CMAKE_DIR})

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tqoauthConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tqoauthConfig.cmake INSTALL_DESTINATION ${TQOAUTH_CMAKE_DIR})
# Before 1.0 a new minor version may change the interface.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tqoauthConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tqoauthConfig.cmake ${PROJECT_BINARY_DIR}/tqoauthConfigVersion.cmake
  DESTINATION ${TQOAUTH_CMAKE_DIR})

file(RELATIVE_PATH TQOAUTH_PC_PREFIX_FROM_PCFILEDIR
  ${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
configure_file(${PROJECT_SOURCE_DIR}/cmake/tqoauth.pc.in ${PROJECT_BINARY_DIR}/tqoauth.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tqoauth.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The session: its own CMake package (tqoauth-session, target tqoauth::session) and
# pkg-config file, beside the core's, which stay as they were.
if(TQOAUTH_WITH_SESSION)
  set(TQOAUTH_SESSION_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/tqoauth-session)
  install(TARGETS tqoauth_session EXPORT tqoauthSessionTargets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
    ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
    INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  install(EXPORT tqoauthSessionTargets NAMESPACE tqoauth:: DESTINATION ${TQOAUTH_SESSION_CMAKE_DIR})
  configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tqoauth-sessionConfig.cmake.in
    ${PROJECT_BINARY_DIR}/tqoauth-sessionConfig.cmake INSTALL_DESTINATION ${TQOAUTH_SESSION_CMAKE_DIR})
  write_basic_package_version_file(${PROJECT_BINARY_DIR}/tqoauth-sessionConfigVersion.cmake
    COMPATIBILITY SameMinorVersion)
  install(FILES ${PROJECT_BINARY_DIR}/tqoauth-sessionConfig.cmake
                ${PROJECT_BINARY_DIR}/tqoauth-sessionConfigVersion.cmake
    DESTINATION ${TQOAUTH_SESSION_CMAKE_DIR})
  configure_file(${PROJECT_SOURCE_DIR}/cmake/tqoauth-session.pc.in
    ${PROJECT_BINARY_DIR}/tqoauth-session.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/tqoauth-session.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endif()

if(TQOAUTH_BUILD_TOOLS)
  install(TARGETS tqoauth_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${PROJECT_SOURCE_DIR}/docs/tqoauth.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/tqoauth/completion/tqoauth.bash
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME tqoauth)
  install(FILES ${PROJECT_SOURCE_DIR}/tools/tqoauth/providers.json
          DESTINATION ${CMAKE_INSTALL_DATADIR}/tqoauth)
endif()
