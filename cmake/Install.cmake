# Install layout and Debian packaging. Included from the top-level
# CMakeLists.txt once the qvrlt target exists and GNUInstallDirs is loaded.

install(TARGETS qvrlt qvrlt-check EXPORT qvrltTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The dump is a program to run, not one for other builds to import; qvrlt_translate runs qvrlt-check.
install(TARGETS qvrlt-dump RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET qvrlt-lsp)
  install(TARGETS qvrlt-lsp RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

set(QVRLT_ZSH_COMPLETION_DIR ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions CACHE STRING
    "Where the zsh completion _qvrlt is installed")
set(QVRLT_MAINTAINER "qvrlt developers <qvrlt@example.org>" CACHE STRING
    "Maintainer of the Debian package and signer of its changelog, as Name <address>")

# The manual and the changelog: see InstallTime.cmake.
install(CODE "
  set(qvrlt_stage [[${PROJECT_BINARY_DIR}/install-time]])
  set(qvrlt_DATADIR [[${CMAKE_INSTALL_DATADIR}]])
  set(qvrlt_DOCDIR [[${CMAKE_INSTALL_DOCDIR}]])
  set(qvrlt_MANDIR [[${CMAKE_INSTALL_MANDIR}]])
  set(qvrlt_ZSHDIR [[${QVRLT_ZSH_COMPLETION_DIR}]])
  set(QVRLT_MAINTAINER [[${QVRLT_MAINTAINER}]])
  include([[${PROJECT_SOURCE_DIR}/cmake/InstallTime.cmake]])
  qvrlt_install_gzipped([[${PROJECT_SOURCE_DIR}/man/qvrlt.1]] \"\${QVRLT_MANDIR}/man1\" qvrlt.1)
  qvrlt_install_gzipped([[${PROJECT_SOURCE_DIR}/man/qvrlt-check.1]] \"\${QVRLT_MANDIR}/man1\" qvrlt-check.1)
  qvrlt_install_gzipped([[${PROJECT_SOURCE_DIR}/man/qvrlt-dump.1]] \"\${QVRLT_MANDIR}/man1\" qvrlt-dump.1)
  qvrlt_install_gzipped([[${PROJECT_SOURCE_DIR}/man/qvrlt-lsp.1]] \"\${QVRLT_MANDIR}/man1\" qvrlt-lsp.1)
  qvrlt_install_gzipped([[${PROJECT_SOURCE_DIR}/packaging/changelog.in]] \"\${QVRLT_DOCDIR}\" changelog)
  file(REMOVE_RECURSE \"\${qvrlt_stage}\")
")

# bash-completion loads completions on demand from this directory; Debian's
# zsh looks in vendor-completions (for other prefixes zsh's own place is
# share/zsh/site-functions).
install(FILES ${PROJECT_SOURCE_DIR}/completion/qvrlt ${PROJECT_SOURCE_DIR}/completion/qvrlt-check
              ${PROJECT_SOURCE_DIR}/completion/qvrlt-dump
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/completion/_qvrlt ${PROJECT_SOURCE_DIR}/completion/_qvrlt-check
              ${PROJECT_SOURCE_DIR}/completion/_qvrlt-dump
        DESTINATION ${QVRLT_ZSH_COMPLETION_DIR})

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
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
install(FILES ${PROJECT_SOURCE_DIR}/editor/compiler-qvrlt.vim
        DESTINATION ${QVRLT_DATA_DIR}/vim/compiler RENAME qvrlt.vim)
install(FILES ${PROJECT_SOURCE_DIR}/editor/ftplugin-qvrlt.vim
        DESTINATION ${QVRLT_DATA_DIR}/vim/ftplugin RENAME qvrlt.vim)
install(FILES ${PROJECT_SOURCE_DIR}/editor/qvrlt.nanorc
        DESTINATION ${QVRLT_DATA_DIR})

# find_package(qvrlt): the imported qvrlt::qvrlt and qvrlt_translate(). The
# package holds no library, so one directory serves every architecture.
set(QVRLT_CMAKE_DIR ${CMAKE_INSTALL_DATADIR}/cmake/qvrlt)
install(EXPORT qvrltTargets NAMESPACE qvrlt:: DESTINATION ${QVRLT_CMAKE_DIR})
include(CMakePackageConfigHelpers)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/qvrltConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/qvrltConfig.cmake ${PROJECT_SOURCE_DIR}/cmake/qvrltTranslate.cmake
              ${PROJECT_BINARY_DIR}/qvrltConfigVersion.cmake
        DESTINATION ${QVRLT_CMAKE_DIR})

if(NOT PROJECT_IS_TOP_LEVEL)
  return()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qvrlt)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${QVRLT_MAINTAINER}")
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
through an interactive menu. Its companion qvrlt-dump shows any file, or a
range of it, as a bit dump with offsets, hex and text in comments, which
qvrlt translates back to the same bytes: a way to patch binaries as text.
qvrlt-check reports errors in sources and in the label files they read as
compilers do, for editors, CI and build tools, and qvrlt-lsp is a language
server for editors that speak LSP. The package ships manual
pages, bash and zsh completion, Vim and nano syntax highlighting, a Vim
compiler file, a CMake package that
builds binary files from sources at build time, and example sources.")
# Install with CMAKE_INSTALL_PREFIX as the package's /usr and DESTDIR as the
# staging directory, so what the install code writes names /usr.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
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
