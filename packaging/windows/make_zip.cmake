# cmake -P make_zip.cmake with PROGRAM, PAGE_DIR, README, OBJDUMP, STRIP, DLL_DIRS
# (;-list), STAGE (the folder the zip holds) and ZIP. The DLLs are those the
# program imports that are found in DLL_DIRS, and theirs in turn; the rest
# (KERNEL32.dll and the like) are the system's.
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY ${PROGRAM} DESTINATION ${STAGE})
# The program without its symbols, about half its size.
get_filename_component(program_name ${PROGRAM} NAME)
execute_process(COMMAND ${STRIP} --strip-unneeded ${STAGE}/${program_name} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot strip ${program_name}")
endif()
file(GLOB page_files LIST_DIRECTORIES false ${PAGE_DIR}/*)
file(COPY ${page_files} DESTINATION ${STAGE})

if(EXISTS ${README})
  file(COPY ${README} DESTINATION ${STAGE})
else()
  # Until the README is written: enough to start.
  file(WRITE ${STAGE}/README.txt
    "Kartavel Pro для Windows\r\n\r\nРозпакуйте архів у будь-яку теку й запустіть kartavel.exe.\r\n"
    "Документи зберігаються в теці output поруч із програмою.\r\n")
endif()

set(queue ${PROGRAM})
set(packed)
while(queue)
  list(POP_FRONT queue binary)
  execute_process(COMMAND ${OBJDUMP} -p ${binary} OUTPUT_VARIABLE headers RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot read the imports of ${binary}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${headers}")
  foreach(line IN LISTS imports)
    string(REPLACE "DLL Name: " "" dll "${line}")
    string(TOLOWER "${dll}" key)
    if(key IN_LIST packed)
      continue()
    endif()
    foreach(dir IN LISTS DLL_DIRS)
      if(EXISTS ${dir}/${dll})
        file(COPY ${dir}/${dll} DESTINATION ${STAGE})
        list(APPEND packed ${key})
        list(APPEND queue ${dir}/${dll})
        break()
      endif()
    endforeach()
  endforeach()
endwhile()

get_filename_component(stage_parent ${STAGE} DIRECTORY)
get_filename_component(stage_name ${STAGE} NAME)
get_filename_component(zip_dir ${ZIP} DIRECTORY)
file(MAKE_DIRECTORY ${zip_dir})
file(REMOVE ${ZIP})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip ${stage_name}
  WORKING_DIRECTORY ${stage_parent} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot write ${ZIP}")
endif()
