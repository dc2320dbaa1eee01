# cmake -DBINARY=<executable> -P NoDrawingLayer.cmake: fails when the executable loads a library of the
# drawing layer (EGL, OpenGL, X11).
execute_process(COMMAND ldd ${BINARY} OUTPUT_VARIABLE libraries RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "ldd could not read ${BINARY}")
endif()
string(REGEX MATCHALL "lib(EGL|GL|OpenGL|GLX|X11)[.][^ \t\n]*" drawing "${libraries}")
if(drawing)
  message(FATAL_ERROR "${BINARY} loads the drawing layer's libraries: ${drawing}")
endif()
