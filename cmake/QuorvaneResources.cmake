# Skin archives: packing a skin folder into a 7z archive, and building a file into an
# executable as an embedded resource (platform/embedded_resource.h).

find_program(QUORVANE_7Z NAMES 7zz 7z 7za REQUIRED)

# quorvane_pack_skin(<target> FOLDER <dir> OUTPUT <file.7z> [EXTRA <file>...])
# Packs every file under FOLDER, named relative to it, into a 7z archive that stores them
# uncompressed (the PNGs hardly compress, and reading needs no decoding, so the window's first
# frame comes sooner); the custom target <target> rebuilds it whenever a file there is added,
# removed or changed. EXTRA files (absolute paths, typically made by the build, such as the
# skin's language.json) go into the archive's root under their own names and are rebuilt
# first when a custom command of the same folder makes them.
function(quorvane_pack_skin target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FOLDER;OUTPUT" "EXTRA")
  file(GLOB_RECURSE files CONFIGURE_DEPENDS LIST_DIRECTORIES false "${arg_FOLDER}/*")
  foreach(extra ${arg_EXTRA})
    if(NOT IS_ABSOLUTE "${extra}")
      message(FATAL_ERROR "quorvane_pack_skin: EXTRA ${extra} is not an absolute path")
    endif()
  endforeach()
  get_filename_component(output_dir "${arg_OUTPUT}" DIRECTORY)
  # The list of files is rewritten only when it changes, so removing a file repacks too.
  set(packed ${files} ${arg_EXTRA})
  string(REPLACE ";" "\n" listing "${packed}")
  set(manifest "${CMAKE_CURRENT_BINARY_DIR}/${target}.files")
  file(CONFIGURE OUTPUT "${manifest}" CONTENT "${listing}\n" @ONLY)
  # 7z adds to an archive that exists, so a file removed from the folder would stay in it:
  # pack into a fresh file and move that into place.
  add_custom_command(
    OUTPUT "${arg_OUTPUT}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${output_dir}"
    COMMAND ${CMAKE_COMMAND} -E rm -f "${arg_OUTPUT}.tmp"
    COMMAND ${QUORVANE_7Z} a -t7z -m0=Copy -bso0 -bsp0 "${arg_OUTPUT}.tmp" . ${arg_EXTRA}
    COMMAND ${CMAKE_COMMAND} -E rename "${arg_OUTPUT}.tmp" "${arg_OUTPUT}"
    WORKING_DIRECTORY "${arg_FOLDER}"
    DEPENDS ${files} ${arg_EXTRA} "${manifest}"
    COMMENT "Packing ${arg_FOLDER} into ${arg_OUTPUT}"
    VERBATIM)
  add_custom_target(${target} DEPENDS "${arg_OUTPUT}")
endfunction()

# quorvane_embed_resource(<target> TYPE <type> ID <id> FILE <file> [INCBIN]
#                         [DEPENDS <targets>...])
# Builds FILE into the executable <target> as the resource (TYPE, ID): the file becomes a
# generated source holding its bytes, compiled into that executable. With INCBIN the
# assembler reads the file itself while compiling, which suits large files the build makes.
function(quorvane_embed_resource target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "INCBIN" "TYPE;ID;FILE" "DEPENDS")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/embedded/${target}_${arg_TYPE}_${arg_ID}.cpp")
  if(arg_INCBIN)
    set(symbol "quorvane_resource_${arg_TYPE}_${arg_ID}")
    set(file "${arg_FILE}")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/embed_incbin.cpp.in" "${source}" @ONLY)
    set_source_files_properties("${source}" PROPERTIES OBJECT_DEPENDS "${arg_FILE}")
    target_sources(${target} PRIVATE "${source}")
    add_dependencies(${target} ${arg_DEPENDS})
    return()
  endif()
  add_custom_command(
    OUTPUT "${source}"
    COMMAND ${CMAKE_COMMAND} "-DINPUT=${arg_FILE}" "-DOUTPUT=${source}" "-DTYPE=${arg_TYPE}"
            "-DID=${arg_ID}" -P "${PROJECT_SOURCE_DIR}/cmake/embed_resource.cmake"
    DEPENDS "${arg_FILE}" "${PROJECT_SOURCE_DIR}/cmake/embed_resource.cmake" ${arg_DEPENDS}
    COMMENT "Embedding ${arg_FILE} as ${arg_TYPE} ${arg_ID}"
    VERBATIM)
  target_sources(${target} PRIVATE "${source}")
  if(arg_DEPENDS)
    add_dependencies(${target} ${arg_DEPENDS})
  endif()
endfunction()
