# The built-in font's bitmap, generated from its source (tools/makefont.py).
set(VX_FONT_SOURCE ${CMAKE_SOURCE_DIR}/tools/terminal_font.txt)
set(VX_FONT_OUT ${GENHDR}/terminal_font.generated.cpp)
add_custom_command(
  OUTPUT ${VX_FONT_OUT}
  COMMAND python3 ${CMAKE_SOURCE_DIR}/tools/makefont.py ${VX_FONT_SOURCE} ${VX_FONT_OUT}
  DEPENDS ${VX_FONT_SOURCE} ${CMAKE_SOURCE_DIR}/tools/makefont.py
  COMMENT "Generating the built-in font")
list(APPEND VX_FW_SOURCES ${VX_FONT_OUT})
