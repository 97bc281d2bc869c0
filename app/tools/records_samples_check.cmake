# Writes every described record as TypeScript that must satisfy its declared type, and has the
# TypeScript compiler check it: a key the writer adds or leaves out that the type does not fails.
execute_process(COMMAND ${TOOL} --samples ${RECORDS} ${OUT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "corvanto_record_types --samples failed")
endif()
execute_process(COMMAND ${TSC} --noEmit --strict --skipLibCheck --target es2021 --module esnext --moduleResolution bundler ${OUT}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the records as written do not satisfy their TypeScript types")
endif()
