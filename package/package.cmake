# The Debian package, made from this build with `cpack -G DEB`: the program under lib/qinghe, the
# command that starts it from ~/青禾写作, the menu entry, icons, AppStream metadata and the starter
# phrase library. Dependencies come from dpkg-shlibdeps; the Qt plugins loaded at run time are named.
include(GNUInstallDirs)
# Packaging needs the program and the files below, not every test and benchmark built first.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY ON)
set(QH_MAINTAINER "青禾写作 <qinghe@qinghe.net>" CACHE STRING "The package's maintainer")
string(TIMESTAMP QH_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP QH_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
set(pkg ${CMAKE_SOURCE_DIR}/package)
set(out ${CMAKE_BINARY_DIR}/package)

add_executable(qh_iconpng ${pkg}/iconpng.cpp)
target_link_libraries(qh_iconpng PRIVATE Qt6::Gui)
set(QH_ICON_SIZES 16 22 24 32 48 64 128 256)
set(icons)
foreach(size ${QH_ICON_SIZES})
  set(png ${out}/icons/${size}x${size}/qinghe.png)
  add_custom_command(OUTPUT ${png}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out}/icons/${size}x${size}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:qh_iconpng> ${CMAKE_SOURCE_DIR}/data/icons/qinghe.svg ${size} ${png}
    DEPENDS qh_iconpng ${CMAKE_SOURCE_DIR}/data/icons/qinghe.svg VERBATIM)
  list(APPEND icons ${png})
  install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
configure_file(${pkg}/net.qinghe.qinghe.metainfo.xml ${out}/net.qinghe.qinghe.metainfo.xml @ONLY)
configure_file(${pkg}/changelog.in ${out}/changelog @ONLY)
# The manual page carries the release's date and version.
configure_file(${pkg}/qinghe.1 ${out}/qinghe.1 @ONLY)
add_custom_command(OUTPUT ${out}/changelog.gz ${out}/qinghe.1.gz
  COMMAND gzip -9nc ${out}/changelog > ${out}/changelog.gz
  COMMAND gzip -9nc ${out}/qinghe.1 > ${out}/qinghe.1.gz
  DEPENDS ${out}/changelog ${out}/qinghe.1 VERBATIM)
add_custom_target(qh_package_files ALL DEPENDS ${icons} ${out}/changelog.gz ${out}/qinghe.1.gz)

install(TARGETS qinghe RUNTIME DESTINATION ${CMAKE_INSTALL_LIBDIR}/qinghe)
install(PROGRAMS ${pkg}/qinghe.sh DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME qinghe)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/late DESTINATION ${CMAKE_INSTALL_DATADIR}/qinghe)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/data/checks DESTINATION ${CMAKE_INSTALL_DATADIR}/qinghe)
install(FILES ${pkg}/qinghe.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/data/icons/qinghe.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
install(FILES ${out}/net.qinghe.qinghe.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${pkg}/copyright ${out}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${out}/qinghe.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# Tags lintian raises about what is data here, with the reason in the file.
install(FILES ${pkg}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME qinghe)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qinghe)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "writing assistant for long Chinese fiction")
# CPack writes the summary as the synopsis and indents these lines; an empty one becomes " .".
set(CPACK_PACKAGE_DESCRIPTION "青禾写作 keeps works on three shelves of books, volumes and chapters, plain
text files in code page 936 as the Windows program kept them. The editor
saves by itself, passages come from a phrase library, books can be searched,
exported and typeset, and the text can be read aloud.

The program runs from ~/青禾写作, set up at its first start; updating or
removing the package never deletes anything there.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QH_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION editors)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Loaded as plugins, so dpkg-shlibdeps cannot see them: the X11 platform, SVG pictures, SQLite.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, libqt6svg6, libqt6sql6-sqlite, espeak-ng-data")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland, qt6-translations-l10n, fonts-noto-cjk | fonts-arphic-uming, fcitx5-frontend-qt6")
include(CPack)
