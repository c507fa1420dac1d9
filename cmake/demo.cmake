# Converts the bundled samples: cmake --build build --target demo
add_custom_target(demo
  COMMAND ${PROJECT_SOURCE_DIR}/examples/demo.sh ${PROJECT_BINARY_DIR}
  DEPENDS morlex quentar
  USES_TERMINAL)
