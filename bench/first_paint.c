/* Start-up timer for the start-up benchmark: starts a program on the X display and prints
 * "<pid> <ms>" once a new top-level window shows a dark pixel near its top-left corner (both
 * pages measured have a dark background; GTK and the web view draw light ones before the page
 * paints), that is the time from exec to the page's first paint. It then waits until its
 * standard input closes, and ends the program.
 *
 *   first_paint program [args...]
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

/* Windows come and go while they are looked at: such errors are not ours to report. */
static int ignore_error(Display* d, XErrorEvent* e) {
    (void)d;
    (void)e;
    return 0;
}

static int known(Window w, const Window* old, unsigned n) {
    for (unsigned i = 0; i < n; i++)
        if (old[i] == w) return 1;
    return 0;
}

static int dark(unsigned long pixel) {
    return ((pixel >> 16) & 0xff) < 64 && ((pixel >> 8) & 0xff) < 64 && (pixel & 0xff) < 64;
}

/* Whether a viewable top-level window that was not there before shows the page. */
static int painted(Display* d, const Window* old, unsigned n_old) {
    Window root_back, parent, *kids = NULL;
    unsigned n = 0;
    int found = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root_back, &parent, &kids, &n)) return 0;
    for (unsigned i = 0; i < n && !found; i++) {
        XWindowAttributes a;
        if (known(kids[i], old, n_old) || !XGetWindowAttributes(d, kids[i], &a)) continue;
        if (a.map_state != IsViewable || a.width < 200 || a.height < 200) continue;
        XImage* img = XGetImage(d, kids[i], 4, 4, 1, 1, AllPlanes, ZPixmap);
        if (img) {
            found = dark(XGetPixel(img, 0, 0));
            XDestroyImage(img);
        }
    }
    if (kids) XFree(kids);
    return found;
}

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: first_paint program [args...]\n");
        return 2;
    }
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "first_paint: no display\n");
        return 2;
    }
    XSetErrorHandler(ignore_error);
    Window root_back, parent, *old = NULL;
    unsigned n_old = 0;
    XQueryTree(d, DefaultRootWindow(d), &root_back, &parent, &old, &n_old);

    double start = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[1], argv + 1);
        _exit(127);
    }
    for (;;) {
        if (painted(d, old, n_old)) break;
        if (waitpid(pid, NULL, WNOHANG) == pid) {
            fprintf(stderr, "first_paint: the program ended before it painted\n");
            return 1;
        }
        if (now_ms() - start > 30000) {
            fprintf(stderr, "first_paint: nothing painted in 30 s\n");
            kill(pid, SIGTERM);
            return 1;
        }
        usleep(500);
    }
    printf("%d %.1f\n", (int)pid, now_ms() - start);
    fflush(stdout);
    char buf[64];
    while (read(0, buf, sizeof buf) > 0) {
    }
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    return 0;
}
