# Real DOS executables made at build time: nasm for assembly (.COM and hand-made MZ
# .EXE images) and bcc -Md for C on bcc's own DOS C library.
find_program(NASM_EXECUTABLE nasm REQUIRED)
find_program(BCC_EXECUTABLE bcc REQUIRED)

# dos_nasm_program(OUTPUT file SOURCE src [INCLUDE dir] [DEPENDS files...])
function(dos_nasm_program)
  cmake_parse_arguments(P "" "OUTPUT;SOURCE;INCLUDE" "DEPENDS" ${ARGN})
  get_filename_component(dir ${P_OUTPUT} DIRECTORY)
  set(include_args)
  if(P_INCLUDE)
    set(include_args -I${P_INCLUDE}/)
  endif()
  add_custom_command(OUTPUT ${P_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${NASM_EXECUTABLE} -f bin ${include_args} -o ${P_OUTPUT} ${P_SOURCE}
    DEPENDS ${P_SOURCE} ${P_DEPENDS}
    COMMENT "nasm ${P_SOURCE}"
    VERBATIM)
endfunction()

# dos_bcc_program(OUTPUT file SOURCES src...): a .COM of the tiny model.
function(dos_bcc_program)
  cmake_parse_arguments(P "" "OUTPUT" "SOURCES" ${ARGN})
  get_filename_component(dir ${P_OUTPUT} DIRECTORY)
  add_custom_command(OUTPUT ${P_OUTPUT}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${BCC_EXECUTABLE} -Md -O -o ${P_OUTPUT} ${P_SOURCES}
    DEPENDS ${P_SOURCES}
    COMMENT "bcc -Md ${P_SOURCES}"
    VERBATIM)
endfunction()
