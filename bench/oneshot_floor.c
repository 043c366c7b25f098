// The least any one-shot run of the widget host can cost: a program that loads the libraries
// the host cannot start without (the C++ runtime, libcurl, libuv) and sets libcurl up, then
// ends. bench/run times it against curl fetching the widget's two requests.
#include <curl/curl.h>

int main(void) {
    return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK ? 0 : 1;
}
