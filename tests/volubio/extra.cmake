# The sticker test compresses its own broken inputs.
target_link_libraries(tst_volubio_stickers PRIVATE PkgConfig::ZLIB)
