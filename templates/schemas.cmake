# ISDOC invoice schemas (5.0 to 6.0.2), one per supported version, generated from one structure file.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(_schema_src ${CMAKE_CURRENT_SOURCE_DIR}/schema)
set(_schema_outs ${VELNOR_TEMPLATES_OUT}/xmldsig-core.xsd)
foreach(_v 6.0.2 6.0.1 6.0 5.3.1 5.3 5.2.3 5.2.2 5.2.1 5.2 5.1 5.0)
  list(APPEND _schema_outs ${VELNOR_TEMPLATES_OUT}/isdoc-invoice-${_v}-dsig.xsd)
endforeach()
add_custom_command(OUTPUT ${_schema_outs}
  COMMAND Python3::Interpreter ${_schema_src}/gen_schemas.py
          ${_schema_src}/isdoc-invoice.structure ${_schema_src}/xmldsig-core.xsd ${VELNOR_TEMPLATES_OUT}
  DEPENDS ${_schema_src}/gen_schemas.py ${_schema_src}/isdoc-invoice.structure ${_schema_src}/xmldsig-core.xsd
  COMMENT "Generating the ISDOC invoice schemas")
add_custom_target(velnor_schemas ALL DEPENDS ${_schema_outs})
