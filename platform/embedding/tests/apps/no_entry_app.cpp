// A library without the application entry point.
extern "C" int ue_not_the_entry(void) {
    return 1;
}
