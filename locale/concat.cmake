# Joins the catalogue header and its fragments into one PO file.
file(READ ${HEAD} _text)
string(REPLACE "|" ";" PARTS "${PARTS}")
foreach(_part ${PARTS})
  file(READ ${_part} _body)
  string(APPEND _text "\n" "${_body}")
endforeach()
file(WRITE ${OUT} "${_text}")
