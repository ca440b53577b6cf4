# The window program: the driver's format dialog, the main frame, the camera
# view and its separate window, linked by the program and its tests.
add_library(lumiflic_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/CameraApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CameraView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DriverFormatDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VirtualCameraDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_icon.cpp
  ${CMAKE_CURRENT_LIST_DIR}/app_options.cpp
  ${CMAKE_CURRENT_LIST_DIR}/command_ids.cpp
  ${CMAKE_CURRENT_LIST_DIR}/effect_texts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/picture_paint.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prompter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/stretched_picture.cpp
  ${CMAKE_CURRENT_LIST_DIR}/camera_messages.cpp
  ${CMAKE_CURRENT_LIST_DIR}/camera_wake.cpp
  ${CMAKE_CURRENT_LIST_DIR}/window_fit.cpp
)
target_include_directories(lumiflic_ui PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lumiflic_ui
  PUBLIC lumiflic_dialogs lumiflic_capture lumiflic_loopback lumiflic_effects lumiflic_recording
         lumiflic_res lumiflic_wx lumiflic_machine_memory
  PRIVATE lumiflic_warnings)

# Real cameras come with the V4L2 driver; a build without it offers the demo
# camera only, and the default probe finds no camera.
if(TARGET lumiflic_capture_v4l2)
  target_link_libraries(lumiflic_ui PUBLIC lumiflic_capture_v4l2 lumiflic_camera_list)
  target_compile_definitions(lumiflic_ui PUBLIC LUMIFLIC_HAVE_V4L2=1)
else()
  message(STATUS "lumiflic: V4L2 driver not in this tree; lumiflic offers the demo camera only")
endif()

add_executable(lumiflic ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(lumiflic PRIVATE lumiflic_ui lumiflic_warnings)
