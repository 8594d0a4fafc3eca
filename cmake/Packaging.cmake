# Debian packages through CPack's DEB generator: `cpack -G DEB` in the build
# folder makes retman-server and retman-host. Each keeps the kit's shared
# libraries in a private folder of its own (/usr/lib/<package>), found
# through $ORIGIN, so the two never ship the same file. Dependencies are the
# Debian packages dpkg-shlibdeps finds for the libraries linked.
set(pkg ${CMAKE_SOURCE_DIR}/packaging)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(server_lib lib/retman-server)
set(host_lib lib/retman-host)

# Native package: the changelog and copyright every Debian package carries.
set(pkg_doc ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${pkg_doc})
execute_process(COMMAND gzip -9nc ${pkg}/changelog OUTPUT_FILE ${pkg_doc}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)

# Manual pages made from each command's own --help by help2man.
find_program(HELP2MAN help2man)
function(retman_man_page target name)
  if(NOT HELP2MAN)
    message(STATUS "help2man not found: no manual page for ${target}")
    return()
  endif()
  set(page ${pkg_doc}/${target}.1.gz)
  add_custom_command(OUTPUT ${page}
    COMMAND env QT_QPA_PLATFORM=offscreen ${HELP2MAN} --no-info --locale=C.UTF-8 --no-discard-stderr
            --version-string=${PROJECT_VERSION} --name=${name} $<TARGET_FILE:${target}> | gzip -9n > ${page}
    DEPENDS ${target} VERBATIM)
  add_custom_target(${target}-man ALL DEPENDS ${page})
  set(${target}_man ${page} PARENT_SCOPE)
endfunction()

if(TARGET retman-server)
  retman_man_page(retman-server "application server of the production-order withdrawal screens")
  retman_man_page(retman-cli "call a method of retman-server from the command line")
  if(HELP2MAN)
    install(FILES ${retman-server_man} ${retman-cli_man} DESTINATION share/man/man1 COMPONENT server)
  endif()
  set_target_properties(retman-server retman-cli PROPERTIES INSTALL_RPATH "\$ORIGIN/../${server_lib}")
  install(TARGETS retman-server retman-cli RUNTIME DESTINATION bin COMPONENT server)
  install(TARGETS retkit_data retkit_rpc retkit_net LIBRARY DESTINATION ${server_lib} COMPONENT server)
  install(FILES ${pkg}/retman-server.service DESTINATION /lib/systemd/system COMPONENT server)
  install(FILES ${pkg}/server.conf DESTINATION /etc/retman COMPONENT server)
  install(FILES ${pkg}/copyright ${pkg_doc}/changelog.gz ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/docs/schema.md
          DESTINATION share/doc/retman-server COMPONENT server)
endif()
if(TARGET retman-host)
  set_target_properties(retman-host retkit-qt zul47300 prq80500 retkit_data retkit_rpc retkit_net retkit_ui
                        PROPERTIES INSTALL_RPATH "\$ORIGIN")
  # The host looks for its packages beside itself: all of it in one folder,
  # and the command a link to it.
  install(TARGETS retman-host RUNTIME DESTINATION ${host_lib} COMPONENT host)
  install(TARGETS retkit_data retkit_rpc retkit_net retkit_ui retkit-qt zul47300 prq80500
          LIBRARY DESTINATION ${host_lib} COMPONENT host)
  file(CREATE_LINK ../${host_lib}/retman-host ${pkg_doc}/retman-host SYMBOLIC)
  install(FILES ${pkg_doc}/retman-host DESTINATION bin COMPONENT host)
  install(FILES ${pkg}/retman-host.desktop DESTINATION share/applications COMPONENT host)
  retman_man_page(retman-host "desktop host of the production-order withdrawal screens")
  if(HELP2MAN)
    install(FILES ${retman-host_man} DESTINATION share/man/man1 COMPONENT host)
  endif()
  install(FILES ${pkg}/copyright ${pkg_doc}/changelog.gz DESTINATION share/doc/retman-host COMPONENT host)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME retman)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "retman developers <retman@retman.example>")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL server host)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set(CPACK_DEBIAN_SERVER_PACKAGE_NAME retman-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
set(CPACK_DEBIAN_SERVER_PACKAGE_DEPENDS "adduser")
set(CPACK_DEBIAN_SERVER_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA "${pkg}/postinst;${pkg}/prerm;${pkg}/postrm;${pkg}/conffiles")
set(CPACK_COMPONENT_SERVER_DESCRIPTION
    "application server of the production-order withdrawal screens\n"
    "retman-server serves the withdrawal and return screens of a plant's\n"
    "operators over TCP (TLS off the loopback), on SQLite or PostgreSQL, with\n"
    "a systemd unit, Prometheus metrics and health endpoints, and retman-cli,\n"
    "a command-line client of every remote method.")
set(CPACK_DEBIAN_HOST_PACKAGE_NAME retman-host)
set(CPACK_DEBIAN_HOST_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_HOST_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_HOST_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/lib)
set(CPACK_COMPONENT_HOST_DESCRIPTION
    "desktop host of the production-order withdrawal screens\n"
    "retman-host is the Qt desktop on which operators withdraw and return the\n"
    "inputs of a production order lot by lot; it loads the screens' packages\n"
    "and talks to a retman-server.")
include(CPack)
