// The least a GTK 4 window like the panel's can weigh: a 320x110 drawing area painted with
// cairo (a grey fill, five lines of text through pango), nothing else. bench/desktop/run.py
// holds the panel's peak memory against it. Prints "draw" on stdout after each paint, and
// runs until it is stopped.
#include <gtk/gtk.h>
#include <stdio.h>

static void draw(GtkDrawingArea* area, cairo_t* cr, int width, int height, gpointer data) {
    (void)area;
    (void)width;
    (void)height;
    (void)data;
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_paint(cr);
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans Bold 12");
    pango_layout_set_font_description(layout, font);
    cairo_set_source_rgb(cr, 1, 1, 1);
    for (int line = 0; line < 5; ++line) {
        pango_layout_set_text(layout, "Last price: $28,569.30 / BTC", -1);
        cairo_move_to(cr, 70, 7 + 18 * line);
        pango_cairo_show_layout(cr, layout);
    }
    pango_font_description_free(font);
    g_object_unref(layout);
    puts("draw");
    fflush(stdout);
}

int main(void) {
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    if (!gtk_init_check())
        return 1;
    GtkWidget* window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "Bare");
    gtk_window_set_resizable(GTK_WINDOW(window), FALSE);
    GtkWidget* area = gtk_drawing_area_new();
    gtk_drawing_area_set_content_width(GTK_DRAWING_AREA(area), 320);
    gtk_drawing_area_set_content_height(GTK_DRAWING_AREA(area), 110);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area), draw, NULL, NULL);
    gtk_window_set_child(GTK_WINDOW(window), area);
    gtk_window_present(GTK_WINDOW(window));
    for (;;)
        g_main_context_iteration(NULL, TRUE);
}
