# cmake -DCASE=<case> -DSRC=<src> -DCHECK=<CheckLayers.cmake> -DWORK=<scratch dir> -P test_CheckLayers.cmake
#
# Runs the include check on the real tree, or on a copy of it with one fault added, and fails unless the
# check's verdict and the lines it prints are the expected ones.

# Appends an include line to a file of the copy.
function(add_include file header)
    file(APPEND ${WORK}/src/${file} "\n#include \"${header}\"\n")
endfunction()

set(expect_pass FALSE)
set(expected "")
set(unexpected "")
if(CASE STREQUAL "RealTree")
    set(expect_pass TRUE)
else()
    file(REMOVE_RECURSE ${WORK})
    file(COPY ${SRC} DESTINATION ${WORK})
endif()

if(CASE STREQUAL "UpwardInclude")
    # The link must never know the queue that sits on it.
    add_include(link/Link.h queue/QueueEngine.h)
    list(APPEND expected "link/Link\\.h includes queue/QueueEngine\\.h: link/ may include only core platform")
elseif(CASE STREQUAL "ModelIncludesWindow")
    # Code of the core library including a window, or a widget seam that is outside that library.
    add_include(core/HallState.h windows/main/frmMain.h)
    add_include(printing/Ticket.cpp platform/gui/SystemPrinter.h)
    add_include(platform/Clock.h platform/media/SinkAudioDevice.h)
    list(APPEND expected "core/HallState\\.h includes windows/main/frmMain\\.h"
         "printing/Ticket\\.cpp includes platform/gui/SystemPrinter\\.h"
         "platform/Clock\\.h includes platform/media/SinkAudioDevice\\.h")
elseif(CASE STREQUAL "WindowAreasIncludeEachOther")
    # One subsystem's windows reach into another's, and the shared window parts into the main window.
    add_include(windows/groups/frmGroups.cpp windows/hall/frmHall.h)
    add_include(windows/common/ConfigDialog.cpp windows/main/frmMain.h)
    list(APPEND expected "windows/groups/frmGroups\\.cpp includes windows/hall/frmHall\\.h"
         "windows/common/ConfigDialog\\.cpp includes windows/main/frmMain\\.h")
elseif(CASE STREQUAL "FolderLoop")
    # The queue includes the link already; one include back closes a loop of folders.
    add_include(link/Link.cpp queue/QueueEngine.h)
    list(APPEND expected "link/Link\\.cpp includes queue/QueueEngine\\.h"
         "folders include each other in a loop: (link -> queue -> link|queue -> link -> queue)")
elseif(CASE STREQUAL "FileLoop")
    # Two headers of one folder, which the floors allow, include each other (one by its bare name).
    add_include(link/Link.h Poller.h)
    set(one_way "link/Link\\.h -> link/Poller\\.h -> link/Link\\.h")
    set(other_way "link/Poller\\.h -> link/Link\\.h -> link/Poller\\.h")
    list(APPEND expected "files include each other in a loop: (${one_way}|${other_way})")
    list(APPEND unexpected " may include only " "folders include each other")
elseif(CASE STREQUAL "UnplacedFolder")
    # A new folder is in no floor until the check names it.
    file(WRITE ${WORK}/src/extras/Thing.h "#pragma once\n#include \"core/Units.h\"\n")
    list(APPEND expected "extras/Thing\\.h: extras/ is in no floor")
elseif(NOT CASE STREQUAL "RealTree")
    message(FATAL_ERROR "No case ${CASE}")
endif()

if(expect_pass)
    set(tree ${SRC})
else()
    set(tree ${WORK}/src)
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${tree} -P ${CHECK} RESULT_VARIABLE rc OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(expect_pass AND NOT rc EQUAL 0)
    message(FATAL_ERROR "The check fails on the real tree:\n${out}")
endif()
if(NOT expect_pass AND rc EQUAL 0)
    message(FATAL_ERROR "The check passes a tree with the fault of ${CASE}")
endif()
foreach(pattern ${expected})
    if(NOT out MATCHES "${pattern}")
        message(FATAL_ERROR "The check's output lacks \"${pattern}\":\n${out}")
    endif()
endforeach()
foreach(text ${unexpected})
    string(FIND "${out}" "${text}" at)
    if(at GREATER -1)
        message(FATAL_ERROR "The check's output holds \"${text}\":\n${out}")
    endif()
endforeach()
if(NOT expect_pass)
    file(REMOVE_RECURSE ${WORK})
endif()
