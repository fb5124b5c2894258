# Business rules and error-log reports, generated from our sources in templates/rules:
#  - isdoc-invoice.sch compiled per rule version and language by schematron-compile.xsl into
#    isdoc-invoice-<version>-check-schematron_<lang>.xsl (XSLT 1.0 writing SVRL); the 6.x rule
#    versions read the ISDOC 6 namespace; the checks of the lines run a block of lines at a time;
#  - buglog.xsl made into buglog_<lang>.xsl by buglog-lang.xsl.
find_program(VELNOR_XSLTPROC xsltproc REQUIRED)

set(_rules_dir ${CMAKE_CURRENT_SOURCE_DIR}/rules)
set(_rules_outs)
foreach(_lang cs en sk)
  foreach(_ver 6.0.2 6.0.1 5.3 5.2 5.0)
    set(_out ${VELNOR_TEMPLATES_OUT}/isdoc-invoice-${_ver}-check-schematron_${_lang}.xsl)
    set(_ns)
    if(_ver VERSION_GREATER_EQUAL 6.0)
      set(_ns --stringparam ns-prefix isd --stringparam ns-uri http://isdoc.cz/namespace/2013)
    endif()
    add_custom_command(OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${VELNOR_TEMPLATES_OUT}
      COMMAND ${VELNOR_XSLTPROC} --nonet --stringparam phase isdoc-${_ver} --stringparam lang ${_lang}
              --stringparam chunk isd:InvoiceLine ${_ns} -o ${_out} ${_rules_dir}/schematron-compile.xsl ${_rules_dir}/isdoc-invoice.sch
      DEPENDS ${_rules_dir}/schematron-compile.xsl ${_rules_dir}/isdoc-invoice.sch
      COMMENT "Compiling business rules ${_ver} (${_lang})" VERBATIM)
    list(APPEND _rules_outs ${_out})
  endforeach()
  set(_out ${VELNOR_TEMPLATES_OUT}/buglog_${_lang}.xsl)
  add_custom_command(OUTPUT ${_out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VELNOR_TEMPLATES_OUT}
    COMMAND ${VELNOR_XSLTPROC} --nonet --stringparam lang ${_lang}
            -o ${_out} ${_rules_dir}/buglog-lang.xsl ${_rules_dir}/buglog.xsl
    DEPENDS ${_rules_dir}/buglog-lang.xsl ${_rules_dir}/buglog.xsl
    COMMENT "Generating error-log report (${_lang})" VERBATIM)
  list(APPEND _rules_outs ${_out})
endforeach()
add_custom_target(velnor_rules ALL DEPENDS ${_rules_outs})

# The validation benchmark reads the generated schemas and rules from the build tree.
function(_velnor_validation_bench_templates)
  if(TARGET bench_validation)
    foreach(_t velnor_templates velnor_rules velnor_schemas)
      if(TARGET ${_t})
        add_dependencies(bench_validation ${_t})
      endif()
    endforeach()
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _velnor_validation_bench_templates)
