# Warnings and sanitizers, for every target of the project.

# Clang checks the order that ACQUIRED_AFTER gives only with the beta group, and that a caller does
# not hold what a function takes only with the negative group.
add_compile_options(-Wall -Wextra -Wshadow -Wformat=2 -Wnon-virtual-dtor -Woverloaded-virtual
                    $<$<CXX_COMPILER_ID:Clang>:-Wthread-safety>
                    $<$<CXX_COMPILER_ID:Clang>:-Wthread-safety-beta>
                    $<$<CXX_COMPILER_ID:Clang>:-Wthread-safety-negative>)
if(MIRRORLINK_WERROR)
  add_compile_options(-Werror)
endif()

if(MIRRORLINK_SANITIZE)
  add_compile_options(-fsanitize=${MIRRORLINK_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${MIRRORLINK_SANITIZE})
endif()
