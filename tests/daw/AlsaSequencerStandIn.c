/* Preloaded into Qtractor by the Qtractor tests: a stand-in for the ALSA sequencer.

   Qtractor starts its audio engine only together with its MIDI engine, and that opens the ALSA
   sequencer (/dev/snd/seq); a kernel built without sound support, as in containers and CI
   machines, has none, so Qtractor would stay without an engine and never run a plug-in. The
   functions here take the place of every snd_seq_* function that Qtractor calls with a
   sequencer handle: "default" opens a sequencer that has no other client, takes every port,
   queue and event and never delivers one; any other sequencer ("hw", which Qtractor opens only to
   hear of new clients) does not exist. The functions that only read or fill the structures the
   caller allocated stay libasound's own. */

#include <alsa/asoundlib.h>

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

/* What a handle points to: a pipe, whose reading end is the descriptor Qtractor polls and which
   is never written to. */
struct _snd_seq
{
    int pipeEnds[2];
    int nextPort;
};

int snd_seq_open (snd_seq_t** handle, const char* name, int streams, int mode)
{
    (void) streams;
    (void) mode;

    if (strcmp (name, "default") != 0)
        return -ENOENT;

    snd_seq_t* seq = calloc (1, sizeof (snd_seq_t));

    if (seq == NULL)
        return -ENOMEM;

    if (pipe (seq->pipeEnds) != 0)
    {
        free (seq);
        return -errno;
    }

    *handle = seq;
    return 0;
}

int snd_seq_close (snd_seq_t* seq)
{
    close (seq->pipeEnds[0]);
    close (seq->pipeEnds[1]);
    free (seq);
    return 0;
}

int snd_seq_client_id (snd_seq_t* seq)
{
    (void) seq;
    return 128; /* the first number the kernel gives an application */
}

int snd_seq_set_client_name (snd_seq_t* seq, const char* name)
{
    (void) seq;
    (void) name;
    return 0;
}

int snd_seq_create_simple_port (snd_seq_t* seq, const char* name, unsigned int caps, unsigned int type)
{
    (void) name;
    (void) caps;
    (void) type;
    return seq->nextPort++;
}

int snd_seq_delete_simple_port (snd_seq_t* seq, int port)
{
    (void) seq;
    (void) port;
    return 0;
}

int snd_seq_get_port_info (snd_seq_t* seq, int port, snd_seq_port_info_t* info)
{
    (void) seq;
    (void) port;
    (void) info;
    return 0;
}

int snd_seq_set_port_info (snd_seq_t* seq, int port, snd_seq_port_info_t* info)
{
    (void) seq;
    (void) port;
    (void) info;
    return 0;
}

/* No other client, and so no port to list, connect or subscribe to. */
int snd_seq_query_next_client (snd_seq_t* seq, snd_seq_client_info_t* info)
{
    (void) seq;
    (void) info;
    return -ENOENT;
}

int snd_seq_query_next_port (snd_seq_t* seq, snd_seq_port_info_t* info)
{
    (void) seq;
    (void) info;
    return -ENOENT;
}

int snd_seq_get_any_client_info (snd_seq_t* seq, int client, snd_seq_client_info_t* info)
{
    (void) seq;
    (void) client;
    (void) info;
    return -ENOENT;
}

int snd_seq_get_any_port_info (snd_seq_t* seq, int client, int port, snd_seq_port_info_t* info)
{
    (void) seq;
    (void) client;
    (void) port;
    (void) info;
    return -ENOENT;
}

int snd_seq_query_port_subscribers (snd_seq_t* seq, snd_seq_query_subscribe_t* subscribers)
{
    (void) seq;
    (void) subscribers;
    return -ENOENT;
}

int snd_seq_subscribe_port (snd_seq_t* seq, snd_seq_port_subscribe_t* subscription)
{
    (void) seq;
    (void) subscription;
    return -ENOENT;
}

int snd_seq_unsubscribe_port (snd_seq_t* seq, snd_seq_port_subscribe_t* subscription)
{
    (void) seq;
    (void) subscription;
    return -ENOENT;
}

/* Queues: one number, whose tempo and timer are taken and whose status stays as the caller
   cleared it. */
int snd_seq_alloc_queue (snd_seq_t* seq)
{
    (void) seq;
    return 0;
}

int snd_seq_free_queue (snd_seq_t* seq, int queue)
{
    (void) seq;
    (void) queue;
    return 0;
}

int snd_seq_control_queue (snd_seq_t* seq, int queue, int type, int value, snd_seq_event_t* event)
{
    (void) seq;
    (void) queue;
    (void) type;
    (void) value;
    (void) event;
    return 0;
}

int snd_seq_get_queue_status (snd_seq_t* seq, int queue, snd_seq_queue_status_t* status)
{
    (void) seq;
    (void) queue;
    (void) status;
    return 0;
}

int snd_seq_get_queue_tempo (snd_seq_t* seq, int queue, snd_seq_queue_tempo_t* tempo)
{
    (void) seq;
    (void) queue;
    (void) tempo;
    return 0;
}

int snd_seq_set_queue_tempo (snd_seq_t* seq, int queue, snd_seq_queue_tempo_t* tempo)
{
    (void) seq;
    (void) queue;
    (void) tempo;
    return 0;
}

int snd_seq_set_queue_timer (snd_seq_t* seq, int queue, snd_seq_queue_timer_t* timer)
{
    (void) seq;
    (void) queue;
    (void) timer;
    return 0;
}

/* Events: every one sent is dropped, and none ever arrives. */
int snd_seq_event_output (snd_seq_t* seq, snd_seq_event_t* event)
{
    (void) seq;
    (void) event;
    return 0;
}

int snd_seq_event_output_direct (snd_seq_t* seq, snd_seq_event_t* event)
{
    (void) seq;
    (void) event;
    return 0;
}

int snd_seq_drain_output (snd_seq_t* seq)
{
    (void) seq;
    return 0;
}

int snd_seq_drop_output (snd_seq_t* seq)
{
    (void) seq;
    return 0;
}

int snd_seq_drop_input (snd_seq_t* seq)
{
    (void) seq;
    return 0;
}

int snd_seq_remove_events (snd_seq_t* seq, snd_seq_remove_events_t* what)
{
    (void) seq;
    (void) what;
    return 0;
}

int snd_seq_event_input (snd_seq_t* seq, snd_seq_event_t** event)
{
    (void) seq;
    *event = NULL;
    return -EAGAIN;
}

int snd_seq_event_input_pending (snd_seq_t* seq, int fetchSequencer)
{
    (void) seq;
    (void) fetchSequencer;
    return 0;
}

int snd_seq_poll_descriptors_count (snd_seq_t* seq, short events)
{
    (void) seq;
    (void) events;
    return 1;
}

int snd_seq_poll_descriptors (snd_seq_t* seq, struct pollfd* descriptors, unsigned int space, short events)
{
    if (space < 1)
        return 0;

    descriptors[0].fd = seq->pipeEnds[0];
    descriptors[0].events = events;
    descriptors[0].revents = 0;
    return 1;
}
