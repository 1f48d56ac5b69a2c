# The per-user installer (wixl, on the build machine): corvane.exe, corvanectl.exe and
# certinfo.exe under the user's own program folder, with a Start-menu entry. The installer and
# the zip carry the programs without their debug information; the symbols stay beside them in
# the build tree (installer/*.exe.debug, linked from each program) for reading crash reports.

find_program(CORVANE_WIXL wixl REQUIRED)
find_program(CORVANE_MINGW_OBJCOPY x86_64-w64-mingw32-objcopy REQUIRED)

set(CORVANE_INSTALLER_DIR ${CMAKE_BINARY_DIR}/installer)
file(MAKE_DIRECTORY ${CORVANE_INSTALLER_DIR})
set(CORVANE_INSTALLED_PROGRAMS)
foreach(program corvane corvanectl certinfo)
  set(stripped ${CORVANE_INSTALLER_DIR}/${program}.exe)
  add_custom_command(
    OUTPUT ${stripped} ${stripped}.debug
    COMMAND ${CORVANE_MINGW_OBJCOPY} --only-keep-debug $<TARGET_FILE:${program}> ${program}.exe.debug
    COMMAND ${CORVANE_MINGW_OBJCOPY} --strip-all --add-gnu-debuglink=${program}.exe.debug
            $<TARGET_FILE:${program}> ${program}.exe
    WORKING_DIRECTORY ${CORVANE_INSTALLER_DIR}
    DEPENDS ${program}
    COMMENT "Stripping ${program}.exe for the installer"
    VERBATIM)
  list(APPEND CORVANE_INSTALLED_PROGRAMS ${stripped})
endforeach()

# Windows Installer tells versions apart by their first three fields only, so an installed
# build that differs in the fourth would not count as older and both would stay installed. The
# upgrade rule takes every version below the next patch level, the installed build of this
# very version included, and replaces it.
math(EXPR CORVANE_NEXT_PATCH "${PROJECT_VERSION_PATCH} + 1")
set(CORVANE_UPGRADE_BELOW ${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${CORVANE_NEXT_PATCH})

set(CORVANE_MSI ${CMAKE_BINARY_DIR}/corvane-${PROJECT_VERSION}.msi)
set(CORVANE_WXS ${CMAKE_SOURCE_DIR}/platform/windows/installer/corvane.wxs)
add_custom_command(
  OUTPUT ${CORVANE_MSI}
  # wixl takes the programs by paths relative to where it runs.
  COMMAND ${CORVANE_WIXL} --arch x64 --output ${CORVANE_MSI} -D Version=${PROJECT_VERSION}
          -D UpgradeBelow=${CORVANE_UPGRADE_BELOW} -D CorvaneExe=corvane.exe
          -D CorvanectlExe=corvanectl.exe -D CertinfoExe=certinfo.exe ${CORVANE_WXS}
  WORKING_DIRECTORY ${CORVANE_INSTALLER_DIR}
  DEPENDS ${CORVANE_WXS} ${CORVANE_INSTALLED_PROGRAMS}
  COMMENT "Building the installer"
  VERBATIM)
add_custom_target(corvane_msi ALL DEPENDS ${CORVANE_MSI})
