# Install layout and Debian packaging. Included from the top-level
# CMakeLists.txt once the qvrlt target exists and GNUInstallDirs is loaded.

install(TARGETS qvrlt RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${PROJECT_SOURCE_DIR}/man/qvrlt.1
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# bash-completion loads completions on demand from this directory.
install(FILES ${PROJECT_SOURCE_DIR}/completion/qvrlt
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)

install(FILES ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples
        DESTINATION ${CMAKE_INSTALL_DOCDIR}
        FILES_MATCHING PATTERN "*.qvrl" PATTERN "*.bin")

# A runtime-path layout, so users can `set rtp+=/usr/share/qvrlt/vim`.
set(QVRLT_DATA_DIR ${CMAKE_INSTALL_DATADIR}/qvrlt)
install(FILES ${PROJECT_SOURCE_DIR}/editor/qvrlt.vim
        DESTINATION ${QVRLT_DATA_DIR}/vim/syntax)
install(FILES ${PROJECT_SOURCE_DIR}/editor/ftdetect-qvrlt.vim
        DESTINATION ${QVRLT_DATA_DIR}/vim/ftdetect RENAME qvrlt.vim)
install(FILES ${PROJECT_SOURCE_DIR}/editor/qvrlt.nanorc
        DESTINATION ${QVRLT_DATA_DIR})

if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qvrlt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "qvrlt developers <qvrlt@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "translator between Quorvel source, bits written as text, and binary files")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "qvrlt turns Quorvel source into the bytes it spells out. Quorvel source
writes every bit as a 0 or 1 character, most significant bit first, with
free layout, two kinds of comments and labels that name a group of bits
once and insert it wherever it is needed, also from another file. It is
a way to write binary files, such as file headers, images or network
packets, by hand and with comments.
.
qvrlt also turns any file back into Quorvel source, one line per byte,
checks whether a source makes up whole bytes, and offers all of this
through an interactive menu. The package ships a manual page, bash
completion, Vim and nano syntax highlighting and example sources.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${CPACK_PACKAGE_CONTACT}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
# Debian ships stripped binaries.
set(CPACK_STRIP_FILES ON)

include(CPack)
