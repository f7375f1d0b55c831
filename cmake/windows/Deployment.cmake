# What the program loads on Windows, installed into its program folder as Qt's deployment
# tool lays it out: the Qt libraries and the compiler's run-time beside the executable, each
# plugin in the folder of its kind. Everything comes from the Qt and the compiler the build
# found, so the folder runs on a machine that has neither.

# The executable's Qt libraries and the window module's.
foreach(library Core SerialPort Sql Gui Widgets)
  install(IMPORTED_RUNTIME_ARTIFACTS Qt6::${library} RUNTIME DESTINATION ${devodiv_program_dir})
endforeach()

# The plugins a run loads: the window on the desktop or offscreen (a session without one),
# its style, the local store's SQLite and ODBC for Access files and the store's servers.
foreach(plugin QWindowsIntegrationPlugin QOffscreenIntegrationPlugin QWindowsVistaStylePlugin
               QSQLiteDriverPlugin QODBCDriverPlugin)
  get_target_property(kind Qt6::${plugin} QT_PLUGIN_TYPE)
  install(IMPORTED_RUNTIME_ARTIFACTS Qt6::${plugin}
          LIBRARY DESTINATION ${devodiv_program_dir}/${kind})
endforeach()

if(MINGW)
  # The run-time of the compiler that built the program, which is at least as new as the
  # one the Qt libraries were built with. It comes with its symbols, so it is stripped
  # when the targets are.
  set(runtime_libraries)
  set(installed_runtime)
  foreach(name libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${name}
                    OUTPUT_VARIABLE library OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(NOT IS_ABSOLUTE "${library}")
      message(FATAL_ERROR "The compiler does not name its ${name}")
    endif()
    list(APPEND runtime_libraries ${library})
    list(APPEND installed_runtime ${devodiv_program_dir}/${name})
  endforeach()
  install(FILES ${runtime_libraries} DESTINATION ${devodiv_program_dir})
  install(CODE "
    set(devodiv_strip [[${CMAKE_STRIP}]])
    set(devodiv_installed_runtime [[${installed_runtime}]])
  ")
  install(CODE [[
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(file IN LISTS devodiv_installed_runtime)
        execute_process(
          COMMAND "${devodiv_strip}" --strip-unneeded "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${file}"
          COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()
  ]])
elseif(MSVC)
  set(CMAKE_INSTALL_SYSTEM_RUNTIME_DESTINATION ${devodiv_program_dir})
  include(InstallRequiredSystemLibraries)
endif()

# The documents travel with the program, as there is no other place for them on Windows.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${devodiv_program_dir})
install(FILES ${PROJECT_SOURCE_DIR}/docs/integration.md DESTINATION ${devodiv_program_dir}/docs)
