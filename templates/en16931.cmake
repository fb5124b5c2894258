# EN 16931 business rules, generated from our source in templates/rules/en16931: make_rules.py
# writes the Schematron of a syntax (en16931-<syntax>.sch), which schematron-compile.xsl compiles
# per language into en16931-<syntax>-check_<lang>.xsl (XSLT 1.0 writing SVRL).
find_package(Python3 REQUIRED COMPONENTS Interpreter)
find_program(VELNOR_XSLTPROC xsltproc REQUIRED)

set(_en_src ${CMAKE_CURRENT_SOURCE_DIR}/rules/en16931)
set(_en_gen ${CMAKE_CURRENT_BINARY_DIR}/en16931)
set(_en_outs)
foreach(_syntax ubl)
  set(_sch ${_en_gen}/en16931-${_syntax}.sch)
  add_custom_command(OUTPUT ${_sch}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_en_gen}
    COMMAND Python3::Interpreter ${_en_src}/make_rules.py ${_syntax} ${_en_src}/codes.txt ${_sch}
    DEPENDS ${_en_src}/make_rules.py ${_en_src}/codes.txt
    COMMENT "Writing EN 16931 rules (${_syntax})" VERBATIM)
  foreach(_lang cs en sk)
    set(_out ${VELNOR_TEMPLATES_OUT}/en16931-${_syntax}-check_${_lang}.xsl)
    add_custom_command(OUTPUT ${_out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${VELNOR_TEMPLATES_OUT}
      COMMAND ${VELNOR_XSLTPROC} --nonet --stringparam lang ${_lang}
              -o ${_out} ${CMAKE_CURRENT_SOURCE_DIR}/rules/schematron-compile.xsl ${_sch}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/rules/schematron-compile.xsl ${_sch}
      COMMENT "Compiling EN 16931 rules (${_syntax}, ${_lang})" VERBATIM)
    list(APPEND _en_outs ${_out})
  endforeach()
endforeach()
add_custom_target(velnor_en16931_rules ALL DEPENDS ${_en_outs})
