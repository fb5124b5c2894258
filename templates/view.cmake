# Invoice view templates <lang>/default-5.0.xsl, made from one source by view-lang.xsl.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(VELNOR_XSLTPROC xsltproc REQUIRED)

set(_view_dir ${CMAKE_CURRENT_SOURCE_DIR}/view)
set(_view_outs)
foreach(_lang cs en sk)
  set(_out ${VELNOR_TEMPLATES_OUT}/${_lang}/default-5.0.xsl)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELNOR_TEMPLATES_OUT}/${_lang}
    COMMAND ${VELNOR_XSLTPROC} --nonet --stringparam lang ${_lang}
            -o ${_out} ${_view_dir}/view-lang.xsl ${_view_dir}/default.xsl
    DEPENDS ${_view_dir}/view-lang.xsl ${_view_dir}/default.xsl
    COMMENT "Generating invoice view template (${_lang})" VERBATIM)
  list(APPEND _view_outs ${_out})
endforeach()
add_custom_target(velnor_viewtemplates ALL DEPENDS ${_view_outs})

# The example invoice archive that run.sh opens when no file is given.
# Its PDF delivery note embeds a subset of DejaVu Sans (Debian's fonts-dejavu-core).
set(_example_out ${VELNOR_BIN_DIR}/example/velnor-example.isdocx)
find_file(VELNOR_EXAMPLE_FONT DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu REQUIRED)
add_custom_command(OUTPUT ${_example_out}
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_SOURCE_DIR}/example/make_example.py ${_example_out}
          ${VELNOR_EXAMPLE_FONT}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/example/make_example.py ${VELNOR_EXAMPLE_FONT}
  COMMENT "Generating the example invoice" VERBATIM)
add_custom_target(velnor_example ALL DEPENDS ${_example_out})
install(FILES ${_example_out} DESTINATION share/velnor/example COMPONENT data)

# The template tests read the generated view templates and the example archive.
function(_velnor_view_test_deps)
  if(TARGET test_templates)
    add_dependencies(test_templates velnor_viewtemplates velnor_example)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _velnor_view_test_deps)
