# What makes the installed program a desktop application: the menu entry, the icons of the
# hicolor theme, the file type of database files and the software-centre description.
set(VELUNOR_DESKTOP_SOURCE ${CMAKE_SOURCE_DIR}/resources/desktop)
install(FILES ${VELUNOR_DESKTOP_SOURCE}/velunor.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${VELUNOR_DESKTOP_SOURCE}/velunor-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
    RENAME velunor.xml)
install(FILES ${VELUNOR_DESKTOP_SOURCE}/ru.ostrel.velunor.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/velunor.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 32 48 64 128 256)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/icons/hicolor/${size}x${size}/apps/velunor.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

if(VELUNOR_BUILD_TESTS)
    find_program(VELUNOR_APPSTREAMCLI appstreamcli)
    if(VELUNOR_APPSTREAMCLI)
        add_test(NAME appstream_metainfo
            COMMAND ${VELUNOR_APPSTREAMCLI} validate --no-net ${VELUNOR_DESKTOP_SOURCE}/ru.ostrel.velunor.metainfo.xml)
    endif()
endif()
