/* A desktop's settings daemon for the host tests, as GNOME's, Xfce's and Plasma's publish the
   window scale to X clients (the XSETTINGS protocol):

       vyx-desktop-settings SCALE [--then LATER] COMMAND [ARGUMENTS...]

   Owns the settings selection of the display's first screen (_XSETTINGS_S0) with the one integer
   setting Gdk/WindowScalingFactor = SCALE, runs COMMAND while it does, and exits as COMMAND
   does (127 if it could not start it, 126 if the display or the selection could not be had).
   With --then, as a user who changes the desktop's scale while a program is open: once a window
   of COMMAND's is shown it prints "window: W x H", publishes LATER, and prints the window's
   size again once it changes (or after five seconds). */

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xlib.h>

/* Appends a 16- or 32-bit value in this machine's byte order, which the header names. */
static size_t put16 (unsigned char* at, uint16_t value)
{
    memcpy (at, &value, sizeof value);
    return sizeof value;
}

static size_t put32 (unsigned char* at, uint32_t value)
{
    memcpy (at, &value, sizeof value);
    return sizeof value;
}

/* The settings property: a header (byte order, serial, count), then each setting as its type,
   its name padded to four bytes, the serial of its last change and its value. */
static size_t encodeSettings (unsigned char* data, int32_t scale, uint32_t serial)
{
    static const char name[] = "Gdk/WindowScalingFactor";
    const uint16_t nameLength = (uint16_t) strlen (name);
    const uint16_t one = 1;
    size_t size = 0;

    data[size++] = *(const unsigned char*) &one == 1 ? LSBFirst : MSBFirst;
    data[size++] = 0;
    data[size++] = 0;
    data[size++] = 0;
    size += put32 (data + size, serial);
    size += put32 (data + size, 1); /* one setting */

    data[size++] = 0; /* an integer */
    data[size++] = 0;
    size += put16 (data + size, nameLength);
    memset (data + size, 0, (size_t) ((nameLength + 3) & ~3));
    memcpy (data + size, name, nameLength);
    size += (size_t) ((nameLength + 3) & ~3);
    size += put32 (data + size, serial); /* changed at this serial */
    size += put32 (data + size, (uint32_t) scale);
    return size;
}

/* Windows come and go while they are looked at: a request on one just gone is left unanswered. */
static int ignoreError (Display* display, XErrorEvent* error)
{
    (void) display;
    (void) error;
    return 0;
}

/* The size of a shown top-level window other than OWN (the command's); 0 if there is none. */
static int commandWindowSize (Display* display, Window own, int* width, int* height)
{
    Window root = 0, parent = 0, *children = NULL;
    unsigned int count = 0;
    int found = 0;

    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
        return 0;

    for (unsigned int i = 0; i < count && ! found; ++i)
    {
        XWindowAttributes attributes;

        if (children[i] != own && XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable)
        {
            *width = attributes.width;
            *height = attributes.height;
            found = 1;
        }
    }

    if (children != NULL)
        XFree (children);

    return found;
}

static void publish (Display* display, Window owner, Atom settings, int32_t scale, uint32_t serial)
{
    unsigned char data[64];
    const size_t size = encodeSettings (data, scale, serial);
    XChangeProperty (display, owner, settings, settings, 8, PropModeReplace, data, (int) size);
    XSync (display, False);
}

/* Waits up to SECONDS for the command's window to be shown and, if WIDTH is given, to have
   another size than WIDTH x HEIGHT; prints the size it has then. */
static void reportWindow (Display* display, Window own, double seconds, int* width, int* height, int changed)
{
    const int fromWidth = *width, fromHeight = *height;

    for (int waited = 0; waited < (int) (seconds * 20.0); ++waited)
    {
        if (commandWindowSize (display, own, width, height) && (! changed || *width != fromWidth || *height != fromHeight))
            break;

        usleep (50000);
    }

    printf ("window: %d x %d\n", *width, *height);
    fflush (stdout);
}

int main (int argc, char** argv)
{
    const int later = argc > 3 && strcmp (argv[2], "--then") == 0 ? atoi (argv[3]) : 0;
    const int command = later > 0 ? 4 : 2;

    if (argc <= command)
    {
        fprintf (stderr, "usage: vyx-desktop-settings SCALE [--then LATER] COMMAND [ARGUMENTS...]\n");
        return 126;
    }

    Display* display = XOpenDisplay (NULL);

    if (display == NULL)
    {
        fprintf (stderr, "vyx-desktop-settings: no X display\n");
        return 126;
    }

    XSetErrorHandler (ignoreError);
    const Window root = RootWindow (display, 0);
    const Window owner = XCreateSimpleWindow (display, root, 0, 0, 1, 1, 0, 0, 0);
    const Atom selection = XInternAtom (display, "_XSETTINGS_S0", False);
    const Atom settings = XInternAtom (display, "_XSETTINGS_SETTINGS", False);

    publish (display, owner, settings, (int32_t) atoi (argv[1]), 0);
    XSetSelectionOwner (display, selection, owner, CurrentTime);

    if (XGetSelectionOwner (display, selection) != owner)
    {
        fprintf (stderr, "vyx-desktop-settings: another program owns the settings\n");
        return 126;
    }

    /* Clients that watch for a settings manager are told, as the protocol asks. */
    XEvent manager;
    memset (&manager, 0, sizeof manager);
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = XInternAtom (display, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = (long) selection;
    manager.xclient.data.l[2] = (long) owner;
    XSendEvent (display, root, False, StructureNotifyMask, &manager);
    XSync (display, False);

    const pid_t child = fork();

    if (child == 0)
    {
        close (ConnectionNumber (display));
        execvp (argv[command], argv + command);
        perror (argv[command]);
        _exit (127);
    }

    if (child > 0 && later > 0)
    {
        int width = 0, height = 0;
        reportWindow (display, owner, 30.0, &width, &height, 0);
        publish (display, owner, settings, (int32_t) later, 1);
        reportWindow (display, owner, 5.0, &width, &height, 1);
    }

    int status = 0;

    if (child < 0 || waitpid (child, &status, 0) != child)
        status = 127 << 8;

    XCloseDisplay (display);
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}
