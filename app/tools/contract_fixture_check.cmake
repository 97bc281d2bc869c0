# Compiles app/tools/contract_fixture.ts against the generated record types and the pages' typed
# client: a payload of the wrong shape for its kind, a member read from an event not narrowed by its
# type, or a setting read as a type it is not fails the compiler. The front end's declarations of
# imported files (tables read as text, pictures) come along, as the pages' own build has them. The
# libraries' own declarations are not checked again (--skipLibCheck): a third of the compiler's time,
# and nothing this file's uses are judged by.
file(READ ${FIXTURE} text)
string(REPLACE "'RECORDS'" "'${RECORDS}'" text "${text}")
string(REPLACE "'CLIENT'" "'${CLIENT}'" text "${text}")
file(WRITE ${OUT} "${text}")
execute_process(COMMAND ${TSC} --noEmit --strict --skipLibCheck --target es2021 --module esnext --moduleResolution bundler ${DECLARATIONS} ${OUT}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the engine's contract types accept a wrong use or refuse a right one")
endif()
