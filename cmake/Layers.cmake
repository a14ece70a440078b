# The floors of the code, checked at every build: nothing includes upward or in a loop, and what must run
# without a screen links no widget library.

# Fails the configuration when the target links Qt Widgets, directly or through any library it uses.
# The check runs once everything is declared, so later target_link_libraries calls count too.
function(qc_widget_free target)
    # A deferred call's arguments are read when it runs; EVAL fixes the name now.
    cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _qc_check_widget_free [[${target}]])")
endfunction()

function(_qc_collect_links item out)
    set(seen ${${out}})
    if(item IN_LIST seen)
        return()
    endif()
    list(APPEND seen ${item})
    if(TARGET ${item})
        get_target_property(aliased ${item} ALIASED_TARGET)
        if(aliased)
            _qc_collect_links(${aliased} seen)
        endif()
        get_target_property(type ${item} TYPE)
        set(props INTERFACE_LINK_LIBRARIES)
        if(NOT type STREQUAL "INTERFACE_LIBRARY")
            list(APPEND props LINK_LIBRARIES)
        endif()
        foreach(prop ${props})
            get_target_property(libs ${item} ${prop})
            if(libs)
                foreach(lib ${libs})
                    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" lib "${lib}")
                    _qc_collect_links(${lib} seen)
                endforeach()
            endif()
        endforeach()
    endif()
    set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(_qc_check_widget_free target)
    set(all)
    _qc_collect_links(${target} all)
    foreach(lib ${all})
        if(lib MATCHES "Widgets|PrintSupport|quvelcall_gui|quvelcall_app")
            message(FATAL_ERROR "${target} must run without a screen but links ${lib}")
        endif()
    endforeach()
endfunction()

# The include check: a build step over every source under src/.
file(GLOB_RECURSE QC_ALL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/*.cpp ${CMAKE_SOURCE_DIR}/src/*.h)
add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/layers.stamp
    COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR}/src -P ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMAND ${CMAKE_COMMAND} -E touch ${CMAKE_BINARY_DIR}/layers.stamp
    DEPENDS ${QC_ALL_SOURCES} ${CMAKE_SOURCE_DIR}/cmake/CheckLayers.cmake
    COMMENT "Checking the floors: no include upward, no folders or files that include each other in a loop")
add_custom_target(qc_layers ALL DEPENDS ${CMAKE_BINARY_DIR}/layers.stamp)
add_dependencies(quvelcall_core qc_layers)
