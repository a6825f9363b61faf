# Makes the smallest project folder the program starts on: the folders the
# player expects. Pictures and data are added by the data and graphics work.
file(MAKE_DIRECTORY ${OUT}/data/database ${OUT}/data/stg4 ${OUT}/bmp ${OUT}/user_data ${OUT}/wave ${OUT}/bgm)
