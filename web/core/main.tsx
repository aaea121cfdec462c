import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './theme.css';
import './groups';
import { inShell, installBackend } from './api';
import { bootDrop, installKeyGuards, isDisplayWindow, signalReady } from './boot';
import { installErrorHooks } from './problems';
import { App } from './App';
import { CustomerDisplayPage } from './display';

async function start(): Promise<void> {
  // The browser-only mock answers in the development server and in a build
  // made with `--mode mock`; a production build has neither it nor its data.
  if (!inShell && (import.meta.env.DEV || import.meta.env.MODE === 'mock')) {
    const { createMockApi } = await import('./mock');
    installBackend(createMockApi());
  }
  installKeyGuards();
  installErrorHooks();
  const root = createRoot(document.getElementById('root')!);
  if (isDisplayWindow()) {
    bootDrop();
    root.render(<StrictMode><CustomerDisplayPage /></StrictMode>);
  } else {
    signalReady();
    root.render(<StrictMode><App /></StrictMode>);
  }
}

void start();
