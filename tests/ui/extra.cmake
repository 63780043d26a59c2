# The kit screenshot test draws the control gallery.
target_link_libraries(tst_xvfb_ui_gallery PRIVATE telvano_gallery telvano_galleryplugin)
