# The Windows installer (NSIS). It installs the program folder into C:\devodiv, whose
# folders the machine's users may write by default (the program writes Err.log and
# jobs.jsonl beside itself), or into the folder the front system names: silently with
#   devodiv-VERSION-win64.exe /S /D=C:\path\to\folder     (/D= last, unquoted)
# One entry under Programs, kept across versions, whose uninstaller removes it again.
set(CPACK_PACKAGE_VENDOR devodiv)
set(CPACK_NSIS_INSTALL_ROOT "C:")
set(CPACK_PACKAGE_INSTALL_DIRECTORY devodiv)
set(CPACK_PACKAGE_INSTALL_REGISTRY_KEY devodiv)

# Installing over an installation keeps the site's settings: they are set aside before the
# files are copied and put back after. (CPack reads these texts once more as CMake strings,
# hence the doubled backslashes; NSIS takes single quotes.)
set(CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "")
set(CPACK_NSIS_EXTRA_INSTALL_COMMANDS "")
foreach(settings devodiv.ini clients.ini)
  set(file "'$INSTDIR\\\\${settings}'")
  set(kept "'$INSTDIR\\\\${settings}.site'")
  string(APPEND CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "
  IfFileExists ${file} 0 +2
    Rename ${file} ${kept}")
  string(APPEND CPACK_NSIS_EXTRA_INSTALL_COMMANDS "
  IfFileExists ${kept} 0 +3
    Delete ${file}
    Rename ${kept} ${file}")
endforeach()

# A 64-bit installer for the 64-bit program: its registry entries land in the machine's own
# view, and it runs where 32-bit programs cannot.
set(CPACK_NSIS_DEFINES "Target amd64-unicode")
