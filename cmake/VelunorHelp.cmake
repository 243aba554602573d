# Compiles resources/help (pages, velunor.qhp, velunor.qhcp) with qhelpgenerator into
# help/velunor.qch and help/velunor.qhc beside the binaries, and installs both.
set(VELUNOR_HELP_SOURCE ${CMAKE_SOURCE_DIR}/resources/help)
set(VELUNOR_HELP_OUT ${VELUNOR_BIN_DIR}/help)
find_program(VELUNOR_QHELPGENERATOR qhelpgenerator
    HINTS ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_LIBEXECS} /usr/lib/qt6/libexec /usr/lib/qt6/bin
    REQUIRED)
file(GLOB VELUNOR_HELP_FILES CONFIGURE_DEPENDS ${VELUNOR_HELP_SOURCE}/*)
add_custom_command(
    OUTPUT ${VELUNOR_HELP_OUT}/velunor.qhc ${VELUNOR_HELP_OUT}/velunor.qch
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${CMAKE_BINARY_DIR}/help-build
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${VELUNOR_HELP_SOURCE} ${CMAKE_BINARY_DIR}/help-build
    COMMAND ${VELUNOR_QHELPGENERATOR} ${CMAKE_BINARY_DIR}/help-build/velunor.qhcp -o ${CMAKE_BINARY_DIR}/help-build/velunor.qhc
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELUNOR_HELP_OUT}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${VELUNOR_HELP_OUT}/velunor.qhc ${VELUNOR_HELP_OUT}/velunor.qch
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_BINARY_DIR}/help-build/velunor.qhc ${CMAKE_BINARY_DIR}/help-build/velunor.qch ${VELUNOR_HELP_OUT}/
    DEPENDS ${VELUNOR_HELP_FILES}
    COMMENT "Compiling the help collection"
    VERBATIM)
add_custom_target(velunor_help ALL DEPENDS ${VELUNOR_HELP_OUT}/velunor.qhc ${VELUNOR_HELP_OUT}/velunor.qch)
add_dependencies(velunor_resources velunor_help)
install(FILES ${VELUNOR_HELP_OUT}/velunor.qhc ${VELUNOR_HELP_OUT}/velunor.qch DESTINATION ${VELUNOR_DATA_INSTALL_DIR}/help)
