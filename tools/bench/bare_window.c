/* Reference for the start-up benchmark: the smallest WebKitGTK window that shows a
 * tiny page, with the same size and the same reporting hook as the test build of the
 * program (a script injected at document start, messages on "kovariTest" printed as
 * "KOVARI-TEST <text>", "quit" closes the window). Usage: bare-window <script file> */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static void on_message(WebKitUserContentManager* manager G_GNUC_UNUSED, WebKitJavascriptResult* r, gpointer window) {
  char* text = jsc_value_to_string(webkit_javascript_result_get_js_value(r));
  if (g_strcmp0(text, "quit") == 0)
    gtk_widget_destroy(GTK_WIDGET(window));
  else
    g_print("KOVARI-TEST %s\n", text);
  g_free(text);
}

int main(int argc, char** argv) {
  gchar* script = NULL;
  if (argc < 2 || !g_file_get_contents(argv[1], &script, NULL, NULL)) return 2;
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  WebKitUserScript* us = webkit_user_script_new(script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
  webkit_user_content_manager_add_script(ucm, us);
  webkit_user_content_manager_register_script_message_handler(ucm, "kovariTest");
  g_signal_connect(ucm, "script-message-received::kovariTest", G_CALLBACK(on_message), window);
  GtkWidget* view = webkit_web_view_new_with_user_content_manager(ucm);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(
      WEBKIT_WEB_VIEW(view),
      "<!doctype html><html lang=\"fr\"><body><div id=\"root\"><p>Chargement...</p></div></body></html>",
      "http://localhost/");
  gtk_widget_show_all(window);
  gtk_main();
  g_free(script);
  return 0;
}
