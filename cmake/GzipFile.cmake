# cmake -DINPUT=<file> -DOUTPUT=<file.gz> -P GzipFile.cmake
# Compresses INPUT as Debian compresses documentation: best compression, and
# no name or time stamp in the header, so the same text gives the same bytes.
# The folder it goes into is made here: Ninja makes an output's folder
# before it runs the command, Make does not.
find_program(GZIP gzip REQUIRED)
get_filename_component(output_directory ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${output_directory})
execute_process(COMMAND ${GZIP} -9 -n -c ${INPUT} OUTPUT_FILE ${OUTPUT}.part RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "gzip ${INPUT} failed (${status})")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
