# The three dialogs of the window program, linked by the program and by their tests.
add_library(lumiflic_dialogs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SettingDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EditSP.cpp
  ${CMAKE_CURRENT_LIST_DIR}/VersionDlg.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_layout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/message_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/translations.cpp
)
target_include_directories(lumiflic_dialogs PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(lumiflic_dialogs PUBLIC lumiflic_wx lumiflic_pipeline PRIVATE lumiflic_warnings)
