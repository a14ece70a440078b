# A stand-in for Qt OpenGL's CMake package, used only where its development files (Debian's
# libqt6opengl6-dev, which scripts/setup installs) are missing while the library itself is there: Qt
# Charts asks for the package, though QuvelCall uses nothing of OpenGL's own.
find_library(QC_QT6OPENGL_LIBRARY NAMES Qt6OpenGL libQt6OpenGL.so.6)
find_path(QC_QT6OPENGL_INCLUDE QtOpenGL PATH_SUFFIXES qt6/QtOpenGL x86_64-linux-gnu/qt6/QtOpenGL)
if(NOT QC_QT6OPENGL_LIBRARY)
    set(Qt6OpenGL_FOUND FALSE)
    set(Qt6OpenGL_NOT_FOUND_MESSAGE "libQt6OpenGL not found: install libqt6opengl6-dev")
    return()
endif()
if(NOT TARGET Qt6::OpenGL)
    add_library(Qt6::OpenGL SHARED IMPORTED)
    set_target_properties(Qt6::OpenGL PROPERTIES IMPORTED_LOCATION "${QC_QT6OPENGL_LIBRARY}"
                                                 INTERFACE_LINK_LIBRARIES "Qt6::Gui")
    if(QC_QT6OPENGL_INCLUDE)
        get_filename_component(qc_qt6_include "${QC_QT6OPENGL_INCLUDE}" DIRECTORY)
        set_target_properties(Qt6::OpenGL PROPERTIES INTERFACE_INCLUDE_DIRECTORIES
                                                     "${QC_QT6OPENGL_INCLUDE};${qc_qt6_include}")
    endif()
endif()
if(NOT TARGET Qt::OpenGL)
    add_library(Qt::OpenGL INTERFACE IMPORTED)
    set_target_properties(Qt::OpenGL PROPERTIES INTERFACE_LINK_LIBRARIES Qt6::OpenGL)
endif()
set(Qt6OpenGL_FOUND TRUE)
